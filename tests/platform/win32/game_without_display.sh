#!/usr/bin/env bash
# Usage: game_without_display.sh <game binary>
# With no display to open (DISPLAY and every other display unset), the real game must fail to
# create its window, print the window-failure box's text on stderr and exit with 0 at once,
# instead of running invisibly.
set -u
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/runtime"
chmod 700 "$tmp/runtime"

cd "$(dirname "$game")"
start=$(date +%s%N)
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u VELLOMIR_SMOKE_QUIT_AFTER_MS \
  XDG_RUNTIME_DIR="$tmp/runtime" timeout 10 "$game" >"$tmp/out" 2>"$tmp/err"
rc=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
cat "$tmp/out" "$tmp/err"
status=0
if [ "$rc" -ne 0 ]; then
  echo "FAIL: exit code $rc (124: still running after 10 s), expected 0"
  status=1
fi
if ! grep -q 'ERROR: ウインドウ生成に失敗しました。' "$tmp/err"; then
  echo "FAIL: the window-failure text did not reach stderr"
  status=1
fi
if [ "$elapsed_ms" -ge 1000 ]; then
  echo "FAIL: took ${elapsed_ms} ms, expected under a second"
  status=1
fi
[ "$status" -eq 0 ] && echo "PASS: without a display the game reports the window failure and exits 0 (${elapsed_ms} ms)"
exit "$status"
