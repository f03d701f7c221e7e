#!/usr/bin/env bash
# Smoke run of the real game in a real X window: starts a private Xvfb server, runs the game
# with the runtime told to press Escape after a while, checks the window's title, position and
# client size with xwininfo while it runs, and expects exit code 0.
# Usage: smoke.sh <path to the vellomir binary>. Exit 77 means skipped (no X server here).
set -u
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
quit_after_ms=${VELLOMIR_SMOKE_QUIT_AFTER_MS:-2000}

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed, so no X server can be started (tools/ensure-deps.sh xvfb)"
  exit 77
fi

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# -displayfd lets the server pick a free display number and tell us which.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
  echo "SKIP: Xvfb could not start:"
  cat "$tmp/xvfb.log"
  exit 77
fi
export DISPLAY=":$(head -n1 "$tmp/display")"
export SDL_VIDEODRIVER=x11
export VELLOMIR_SMOKE_QUIT_AFTER_MS=$quit_after_ms
# Under LeakSanitizer, ignore what the desktop libraries below SDL keep until exit.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp"

cd "$(dirname "$game")"
timeout 30 "$game" 2>"$tmp/game.log" &
game_pid=$!

status=0
if command -v xwininfo >/dev/null 2>&1; then
  info=
  # Up to 10 s for the window to appear: a loaded machine can be slow to start the game, and
  # the window stays for the quit delay once it exists.
  for _ in $(seq 100); do
    info=$(xwininfo -name Vellomir 2>/dev/null) && break
    sleep 0.1
  done
  value() { printf '%s\n' "$info" | sed -n "s/^ *$1: *//p" | head -n1; }
  x=$(value "Absolute upper-left X")
  y=$(value "Absolute upper-left Y")
  w=$(value "Width")
  h=$(value "Height")
  echo "window \"Vellomir\": at ($x, $y), client ${w}x${h}"
  if [ "$x" != 120 ] || [ "$y" != 100 ] || [ "$w" != 640 ] || [ "$h" != 480 ]; then
    echo "FAIL: expected the window \"Vellomir\" at (120, 100) with a 640x480 client area"
    printf '%s\n' "$info"
    status=1
  fi
else
  echo "note: xwininfo is not installed; the window geometry is checked from the game's report only"
fi

wait "$game_pid"
rc=$?
cat "$tmp/game.log"
if [ "$rc" -ne 0 ]; then
  echo "FAIL: the game exited with $rc (124: it did not quit on Escape)"
  exit 1
fi
if ! grep -q 'window "Vellomir" at (120, 100), client 640x480' "$tmp/game.log"; then
  echo "FAIL: the game's window was not where and how large it should be"
  status=1
fi
[ "$status" -eq 0 ] && echo "PASS: the game opened its window and quit on Escape with exit code 0"
exit "$status"
