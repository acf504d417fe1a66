#!/usr/bin/env bash
# Usage: run-fuzz.sh CLANGXX OUTDIR SECONDS
set -euo pipefail
echo "frame-assembly fuzzer not built yet"
