#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# The whole test suite, from the repository root: the suite in the normal
# build and under the sanitizers, every kernel form through the whole program
# (the normal build, the better forms masked), a clang build with warnings as
# errors, and every fuzz target for a bounded time. Each step prints how long
# it took; the first failure ends the run with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."

# Whether the processor and the system run the instructions of a kernel
# form (the system's flags leave out registers it does not save).
runs_form() {
    local flag flags
    case $1 in
        avx2) flags=avx2 ;;
        avx512) flags="avx512f avx512bw avx512vl" ;;
        *) return 0 ;;
    esac
    for flag in $flags; do
        grep -qw "$flag" /proc/cpuinfo 2>/dev/null || return 1
    done
}

# timed NAME COMMAND...: runs one step and reports how long it took.
timed() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "step $name: $((SECONDS - start)) s"
}

# skip_reasons DIR: the reason of every test the last ctest run in DIR
# skipped (CTest shows only "Skipped"): a script's "SKIP: ..." line, or the
# message under a test's "Skipped".
skip_reasons() {
    local log=$1/Testing/Temporary/LastTest.log
    [ -f "$log" ] || return 0
    awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
         /^SKIP: / { print "skipped " name ": " substr($0, 7) }
         after_skip { print "skipped " name ": " $0; after_skip = 0 }
         /: Skipped$/ { after_skip = 1 }' "$log"
}
export -f skip_reasons

timed tests bash -c 'cmake -S . -B build -DVORLIX_TESTS=ON && cmake --build build -j"$(nproc)" && ctest --test-dir build -j"$(nproc)" --no-tests=error --output-on-failure && skip_reasons build && cmake -S . -B build-sanitize -DVORLIX_TESTS=ON -DVORLIX_SANITIZE=ON && cmake --build build-sanitize -j"$(nproc)" && VORLIX_DIFF_LEVELS="1 5" ctest --test-dir build-sanitize -j"$(nproc)" --no-tests=error --output-on-failure && skip_reasons build-sanitize'

# Every kernel form through the whole program: the default build, with the
# features of the better forms disabled (VORLIX_DISABLE_CPU_FEATURES, a
# test-only switch), codes the golden archives and matches the reference
# coder byte for byte in each form. A form the processor lacks is skipped.
# The masks reach the choice of a form: the unit test of choose_kernel_form
# shows that it honours them; here an unknown name must be refused, so that a
# program that ignored the variable could not pass for one that runs it.
check_mask_is_read() {
    local out status=0
    out=$(VORLIX_DISABLE_CPU_FEATURES=avx3 build/vorlix --version 2>&1) || status=$?
    if [ "$status" != 2 ] || [ "$out" != "VORLIX_DISABLE_CPU_FEATURES: unknown feature in avx3" ]; then
        echo "VORLIX_DISABLE_CPU_FEATURES=avx3 gave status $status and: $out"
        return 1
    fi
}
masked_form() {
    local form=$1 mask=$2 log=build/reference_diff_$1.log
    if ! runs_form "$form"; then
        echo "kernel form $form: SKIPPED, this processor lacks its instructions (AVX-512 F, BW and VL for avx512)"
        return 0
    fi
    (
        export VORLIX_DISABLE_CPU_FEATURES=$mask
        bash tests/golden_archives_test.sh build/vorlix . &&
            VORLIX_DIFF_LEVELS="1 5" bash tests/reference_diff_test.sh build/vorlix . >"$log"
    ) || { cat "$log" 2>/dev/null; echo "kernel form $form: FAILED"; return 1; }
    echo "kernel form $form: golden archives and reference comparison passed"
}
timed form-mask check_mask_is_read
timed form-avx512 masked_form avx512 ""
timed form-avx2 masked_form avx2 avx512
timed form-sse2 masked_form sse2 avx512,avx2
timed form-scalar masked_form scalar avx512,avx2,sse2

# Codings on two threads at once share nothing: the interface's two-thread
# test under the thread sanitizer (a finding ends it with status 66).
timed threads bash -c 'cmake -S . -B build-tsan -DVORLIX_TESTS=ON -DVORLIX_THREAD_SANITIZE=ON >/dev/null && cmake --build build-tsan -j"$(nproc)" --target api_interface_test && TSAN_OPTIONS=halt_on_error=1 build-tsan/api_interface_test --gtest_filter="Interface.TwoThreads*"'

# clang with every warning an error; building is the check.
timed clang-build bash -c 'cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-Werror -DVORLIX_TESTS=ON >/dev/null && cmake --build build-clang -j"$(nproc)"'

# Every fuzz target for a minute, side by side, from its seeds and the kept
# regression inputs; a finding fails the run.
timed fuzz bash tests/fuzz/run_fuzzers.sh 60 build-fuzz
