#!/usr/bin/env bash
# The real game started without a display: it still ends at once with exit code 0 and today's
# message text on stderr, and beside it one English line naming the DISPLAY variable, both when
# the variable is not set and when it names a display that cannot be opened.
# Usage: no_display.sh <path to the vellomir binary>.
set -u
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp"
cd "$tmp"
status=0
check() {  # description, expected line, then the environment changes for env
  local what=$1 want=$2
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" timeout 30 "$game" 2>"$tmp/err.txt"
  local rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "FAIL ($what): exit code $rc, not 0"
    status=1
  fi
  if [ "$(grep -c -F -- "$want" "$tmp/err.txt")" -ne 1 ]; then
    echo "FAIL ($what): stderr has no line (or more than one) with: $want"
    status=1
  fi
  if ! grep -q -F 'ERROR: ウインドウ生成に失敗しました。' "$tmp/err.txt"; then
    echo "FAIL ($what): the window failure's message text is missing"
    status=1
  fi
  [ "$status" -ne 0 ] && cat "$tmp/err.txt"
}
check "DISPLAY not set" "No display to show a window on: the DISPLAY environment variable is not set"
check "DISPLAY names no server" "No display to show a window on: DISPLAY=:5432 cannot be opened." \
  DISPLAY=:5432
[ "$status" -eq 0 ] && echo "PASS: without a display the game says so, naming DISPLAY, and exits 0"
exit "$status"
