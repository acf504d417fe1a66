#!/usr/bin/env bash
# Builds the settings-file fuzzer with clang's libFuzzer and runs it.
# Usage: run-fuzz-settings.sh CLANGXX OUTDIR SECONDS QTFLAGS
#   QTFLAGS: a response file with the Qt include folders and the libraries
#   (written by the build). Longer runs by hand: SECONDS=600.
set -euo pipefail
clangxx=$1
out=$2
secs=${3:-20}
qtflags=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
corpus="$out/settings-corpus"
# Every input is a whole Save Config (two dozen file replacements): a memory
# file system keeps that quick where there is one.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
mkdir -p "$corpus"
"$clangxx" -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" "$root/tests/fuzz/fuzz_settings.cpp" "$root/src/core/Settings.cpp" "$root/src/core/TextNum.cpp" \
  "$root/src/platform/Profile.cpp" @"$qtflags" -o "$out/fuzz_settings"
# Seeds: a whole settings file in CR LF, bare CR line ends, UTF-16LE, a BOM
# file with odd lines.
printf '[COMPORTS]\r\nNCOM= 2\r\n[POSITIONS]\r\nMDITop=100\r\nW1X1=5\r\n[SCALES]\r\nInitScaleYIndex=4\r\nSCALEY0=500\r\n[LIMIT]\r\nLimit1=50\r\nLimit2=80\r\n' > "$corpus/seed1"
printf '; note\r[SCALES]\rX=1\r[LIMIT]\nLimit1=120\r' > "$corpus/seed2"
printf '\xff\xfe[\x00L\x00I\x00M\x00I\x00T\x00]\x00\r\x00\n\x00L\x00i\x00m\x00i\x00t\x001\x00=\x007\x00' > "$corpus/seed3"
printf '\xef\xbb\xbf\x0b[positions]\nmditop\n\x1amdileft = "12" \nK\x00x=1\n[Path]\nIniPathDat=/tmp/\xfc\n' > "$corpus/seed4"
"$out/fuzz_settings" -max_total_time="$secs" -max_len=4096 -print_final_stats=0 -artifact_prefix="$out/settings-" \
  "$corpus" 2>&1 | tail -n 3
