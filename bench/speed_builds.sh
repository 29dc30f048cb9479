#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Configures and builds the two programs the speed figures compare:
#   OUT/portable   scalar kernels, no prefetching or huge-page advice,
#                  compiled with -O3 -march=native (the baseline)
#   OUT/optimised  the default build: generic x86-64, kernels chosen at run time
# Usage: bench/speed_builds.sh [SOURCE_DIR] [OUT_DIR]
# (defaults: this checkout, and build-speed-compare inside it). Then, e.g.:
#   bench/speed.sh portable=OUT/portable/vorlix optimised=OUT/optimised/vorlix
#   bench/instructions.sh -x portable=OUT/portable/vorlix optimised=OUT/optimised/vorlix
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
src=$(realpath "${1:-$here}")
out=$(realpath -m "${2:-$src/build-speed-compare}")
jobs=${JOBS:-$(nproc)}  # JOBS caps the parallel compiles on a shared machine
cmake -S "$src" -B "$out/portable" -DCMAKE_BUILD_TYPE=Release -DVORLIX_TESTS=OFF \
    -DVORLIX_PORTABLE=ON -DCMAKE_CXX_FLAGS="-O3 -march=native" >/dev/null
cmake -S "$src" -B "$out/optimised" -DCMAKE_BUILD_TYPE=Release -DVORLIX_TESTS=OFF \
    -DVORLIX_PORTABLE=OFF -DCMAKE_CXX_FLAGS="" >/dev/null
cmake --build "$out/portable" -j"$jobs" --target vorlix >/dev/null
cmake --build "$out/optimised" -j"$jobs" --target vorlix >/dev/null
echo "$out/portable/vorlix"
echo "$out/optimised/vorlix"
