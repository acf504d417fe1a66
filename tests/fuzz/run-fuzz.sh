#!/usr/bin/env bash
# Builds the frame-assembly fuzzer with clang's libFuzzer and runs it.
# Usage: run-fuzz.sh CLANGXX OUTDIR SECONDS   (longer runs by hand: SECONDS=600)
set -euo pipefail
clangxx=$1
out=$2
secs=${3:-20}
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out/corpus"
"$clangxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$root/src" \
  "$root/tests/fuzz/fuzz_frames.cpp" "$root/src/acquisition/FrameAssembler.cpp" -o "$out/fuzz_frames"
# A few seeds: good frames of both device types, garbage, a split frame.
printf '\x01\x04\x0700123\r\n\x0300124\r\n' > "$out/corpus/seed1"
printf '\x00\x04\x0700123\n\r\x05XY00124\n\r' > "$out/corpus/seed2"
"$out/fuzz_frames" -max_total_time="$secs" -max_len=4096 -print_final_stats=0 "$out/corpus" 2>&1 | tail -n 3
