#!/usr/bin/env bash
# Usage: toolkit_without_sdl.sh <read_and_convert> <game binary> <test data folder>
# Runs the toolkit-only program on a PNG it writes (and on one of the PNG suite when that is
# present), and fails when the program depends on libSDL2. The game, which does use SDL, checks
# that the dependency test can see SDL at all.
set -u
probe=$1
game=$2
testdata=$3

# The libraries a binary needs, directly (its own entries) and through the others.
sdl_in() {
  { readelf -d "$1" 2>/dev/null | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'
    ldd "$1" 2>/dev/null; } | grep -i 'libSDL2'
}

if ! sdl_in "$game" >/dev/null; then
  echo "FAIL: the dependency check does not see SDL even in the game; it cannot be trusted"
  exit 1
fi
if found=$(sdl_in "$probe"); then
  echo "FAIL: the toolkit program depends on SDL:"
  echo "$found"
  exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# 2x2 RGBA: red, half-transparent green / blue, transparent white.
echo 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFUlEQVR4nGP4z8DwHwgbGIA0CDAAAEPTCHnJFRwPAAAAAElFTkSuQmCC' |
  base64 -d >"$tmp/small.png"
out=$("$probe" "$tmp/small.png") || { echo "FAIL: the program could not read and convert the PNG"; exit 1; }
expected="2x2 FFFF0000 00FFFFFF"
if [ "$out" != "$expected" ]; then
  echo "FAIL: got \"$out\", expected \"$expected\""
  exit 1
fi
suite_png=$testdata/pngsuite/basn6a08.png
if [ -f "$suite_png" ]; then
  out=$("$probe" "$suite_png") || { echo "FAIL: could not read and convert $suite_png"; exit 1; }
  case $out in
    "32x32 "*) ;;
    *) echo "FAIL: $suite_png gave \"$out\""; exit 1 ;;
  esac
fi
echo "PASS: the toolkit reads and converts a PNG without SDL ($out)"
