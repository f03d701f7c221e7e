#!/usr/bin/env bash
# Usage: game_without_display.sh <game binary> [time limit in ms, default 1000]
# With no display to open (DISPLAY and every other display unset), the real game must fail to
# create its window, print the window-failure box's text on stderr and exit with 0 at once,
# instead of running invisibly.
set -u
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
limit_ms=${2:-1000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/runtime"
chmod 700 "$tmp/runtime"

cd "$(dirname "$game")"
# Every run must fail the same way; the time limit needs only the best of three, since a busy
# machine (or a sanitizer build) can slow any one start. A game that ran on without a window
# would miss it every time.
status=0
best_ms=
for run in 1 2 3; do
  start=$(date +%s%N)
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u VELLOMIR_SMOKE_QUIT_AFTER_MS \
    XDG_RUNTIME_DIR="$tmp/runtime" timeout 10 "$game" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  if [ "$rc" -ne 0 ]; then
    cat "$tmp/out" "$tmp/err"
    echo "FAIL: exit code $rc (124: still running after 10 s), expected 0"
    status=1
    break
  fi
  if ! grep -q 'ERROR: ウインドウ生成に失敗しました。' "$tmp/err"; then
    cat "$tmp/out" "$tmp/err"
    echo "FAIL: the window-failure text did not reach stderr"
    status=1
    break
  fi
  if [ -z "$best_ms" ] || [ "$elapsed_ms" -lt "$best_ms" ]; then best_ms=$elapsed_ms; fi
  [ "$best_ms" -lt "$limit_ms" ] && break
done
if [ "$status" -eq 0 ] && [ "$best_ms" -ge "$limit_ms" ]; then
  echo "FAIL: took ${best_ms} ms at best, expected under ${limit_ms} ms"
  status=1
fi
[ "$status" -eq 0 ] && echo "PASS: without a display the game reports the window failure and exits 0 (${best_ms} ms)"
exit "$status"
