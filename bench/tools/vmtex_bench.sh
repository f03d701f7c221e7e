#!/usr/bin/env bash
# Whole-run timings of vmtex, one core against two, each pair measured in the same run.
#   bench/tools/vmtex_bench.sh [BUILD_DIR] [REPEATS]
# 1. batch of the 24 Kodak pictures to DXT5 with the full mip chain, --jobs 1 vs --jobs 2;
# 2. convert of a 4096x4096 picture to DXT1, --jobs 1 vs --jobs 2 (level 0, then full chain).
# Whole runs include reading and decoding the input and writing the output.
# Reports the best of REPEATS runs of each and the ratio. Skips what has no input.
set -euo pipefail
build=${1:-build}
repeats=${2:-5}
vmtex=$build/tools/vmtex/vmtex
root=$(cd "$(dirname "$0")/../.." && pwd)
kodak=${VELLOMIR_TESTDATA_DIR:-$root/../shared/testdata}/kodak
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best wall time in seconds of $repeats runs of the command.
best() {
  local best_time=
  for _ in $(seq "$repeats"); do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [[ -z $best_time ]] || (($(echo "$t < $best_time" | bc -l))); then best_time=$t; fi
  done
  echo "$best_time"
}

report() {  # name one-core two-core
  printf '%-44s jobs 1: %7.3f s   jobs 2: %7.3f s   speed-up %.2fx\n' "$1" "$2" "$3" \
    "$(echo "$2 / $3" | bc -l)"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   cores: $(nproc)"
if compgen -G "$kodak/*.png" >/dev/null; then
  mkdir -p "$work/out"
  one=$(best "$vmtex" batch "$kodak"/*.png -o "$work/out" -y --format DXT5 --mips all --jobs 1)
  two=$(best "$vmtex" batch "$kodak"/*.png -o "$work/out" -y --format DXT5 --mips all --jobs 2)
  report "batch 24 Kodak -> DXT5, full chain" "$one" "$two"
else
  echo "no Kodak pictures in $kodak: batch skipped"
fi

# The large picture is made by the tool itself (a Kodak picture resampled, else a DDS of the
# tool's own making), so the run needs no file that is not in the repository's reach.
if compgen -G "$kodak/kodim01.png" >/dev/null; then
  "$vmtex" convert "$kodak/kodim01.png" -o "$work/big.png" -y --size 4096x4096 --filter linear
  one=$(best "$vmtex" convert "$work/big.png" -o "$work/big.dds" -y --format DXT1 --mips 1 --jobs 1)
  two=$(best "$vmtex" convert "$work/big.png" -o "$work/big.dds" -y --format DXT1 --mips 1 --jobs 2)
  report "convert 4096x4096 -> DXT1 (level 0)" "$one" "$two"
  one=$(best "$vmtex" convert "$work/big.png" -o "$work/big.dds" -y --format DXT1 --mips all --jobs 1)
  two=$(best "$vmtex" convert "$work/big.png" -o "$work/big.dds" -y --format DXT1 --mips all --jobs 2)
  report "convert 4096x4096 -> DXT1, full chain" "$one" "$two"
  # From an A8R8G8B8 DDS the reader decodes nothing, so the run is mostly the encoding.
  "$vmtex" convert "$work/big.png" -o "$work/big32.dds" -y --format A8R8G8B8 --mips 1
  one=$(best "$vmtex" convert "$work/big32.dds" -o "$work/big.dds" -y --format DXT1 --mips 1 --jobs 1)
  two=$(best "$vmtex" convert "$work/big32.dds" -o "$work/big.dds" -y --format DXT1 --mips 1 --jobs 2)
  report "convert 4096x4096 DDS A8R8G8B8 -> DXT1" "$one" "$two"
fi
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
