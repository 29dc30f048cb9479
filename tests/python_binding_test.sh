#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Runs the Python binding's tests (tests/python_binding_test.py). Without
# MODULE_DIR: the source's python/vorlix.py with the build's library
# (VORLIX_LIBRARY); with it: the module installed there, which must find the
# library installed with it (install_test.sh names it in
# VORLIX_EXPECTED_LIBRARY). Skips when python3 is missing.
# Usage: python_binding_test.sh VORLIX_BINARY SOURCE_DIR [MODULE_DIR]
set -euo pipefail
bin=$1
src=$(cd "$2" && pwd)
build=$(cd "$(dirname "$bin")" && pwd)
if ! command -v python3 >/dev/null; then
    echo "SKIP: python3 is not installed"
    exit 77
fi
if [ $# -ge 3 ]; then
    unset VORLIX_LIBRARY
    export PYTHONPATH=$3
else
    export VORLIX_LIBRARY=$build/libvorlix.so.0
    export VORLIX_EXPECTED_LIBRARY=$VORLIX_LIBRARY
    export PYTHONPATH=$src/python
fi
export VORLIX_PROGRAM=$bin
# A sanitized build's library needs its sanitizer runtimes loaded first;
# the interpreter's own allocations are no finding of ours.
runtimes=$(ldd "$bin" | awk '/lib(asan|ubsan|tsan)\.so/ { print $3 }' | tr '\n' ' ')
if [ -n "$runtimes" ]; then
    export LD_PRELOAD="$runtimes" ASAN_OPTIONS=detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}
fi
python3 -B "$src/tests/python_binding_test.py"
