#!/usr/bin/env bash
# Usage: game_quit_signals.sh <game binary>
# Starts the real game in a private Xvfb server, waits for its window, sends SIGINT (then, in a
# second run, SIGTERM) and expects the game to quit through its message loop with exit code 0.
# Exit 77 means skipped (no X server here).
set -u
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed, so no X server can be started"
  exit 77
fi
if ! command -v xwininfo >/dev/null 2>&1; then
  echo "SKIP: xwininfo is not installed, so the game's window cannot be awaited"
  exit 77
fi

tmp=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# -noreset: the server must not restart between the two runs, when the first client leaves.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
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
unset VELLOMIR_SMOKE_QUIT_AFTER_MS
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")/../../game" && pwd)/lsan.supp"

cd "$(dirname "$game")"
status=0
for signal in INT TERM; do
  "$game" 2>"$tmp/game.log" &
  game_pid=$!
  shown=
  for _ in $(seq 100); do
    xwininfo -name Vellomir >/dev/null 2>&1 && { shown=1; break; }
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$shown" ]; then
    echo "FAIL: the game's window did not appear"
    cat "$tmp/game.log"
    exit 1
  fi
  sleep 0.5  # well inside the message loop
  kill -s "$signal" "$game_pid"
  rc=
  for _ in $(seq 50); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
      wait "$game_pid"
      rc=$?
      break
    fi
    sleep 0.1
  done
  game_pid_done=$game_pid
  game_pid=
  if [ -z "$rc" ]; then
    kill -KILL "$game_pid_done" 2>/dev/null
    echo "FAIL: SIG$signal did not end the game within 5 s"
    status=1
  elif [ "$rc" -ne 0 ]; then
    echo "FAIL: after SIG$signal the game exited with $rc, expected 0"
    cat "$tmp/game.log"
    status=1
  else
    echo "SIG$signal: the game quit with exit code 0"
  fi
done
[ "$status" -eq 0 ] && echo "PASS: interrupt and terminate signals end the game through its quit path"
exit "$status"
