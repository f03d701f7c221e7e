#!/usr/bin/env bash
# Usage: toolkit_without_sdl.sh [--with-sdl <binary>] [--probe <read_and_convert> <test data>]
#                               <program>...
# Fails when any program (or the probe) depends on libSDL2. --with-sdl names a binary that does
# use SDL (the game), to show that the dependency check can see SDL at all. --probe also runs
# the toolkit-only program on a PNG it writes (and on one of the PNG suite when that is present).
set -u
with_sdl=
probe=
testdata=
while [ $# -gt 0 ]; do
  case $1 in
    --with-sdl) with_sdl=$2; shift 2 ;;
    --probe) probe=$2; testdata=$3; shift 3 ;;
    *) break ;;
  esac
done

# The libraries a binary needs, directly (its own entries) and through the others.
sdl_in() {
  { readelf -d "$1" 2>/dev/null | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'
    ldd "$1" 2>/dev/null; } | grep -i 'libSDL2'
}

if [ -n "$with_sdl" ] && ! sdl_in "$with_sdl" >/dev/null; then
  echo "FAIL: the dependency check does not see SDL even in $with_sdl; it cannot be trusted"
  exit 1
fi
for program in ${probe:+"$probe"} "$@"; do
  if [ ! -f "$program" ]; then
    echo "FAIL: $program does not exist"
    exit 1
  fi
  if found=$(sdl_in "$program"); then
    echo "FAIL: $program depends on SDL:"
    echo "$found"
    exit 1
  fi
done
if [ -z "$probe" ]; then
  echo "PASS: no SDL in $*"
  exit 0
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
echo "PASS: the toolkit reads and converts a PNG without SDL ($out); no SDL in $*"
