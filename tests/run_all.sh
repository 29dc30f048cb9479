#!/usr/bin/env bash
# The whole test suite, from the repository root: the suite in the normal
# build and under the sanitizers, every kernel form through the whole
# program, a clang build with warnings as errors, and every fuzz target for a
# bounded time. Each step prints how long it took; the first failure ends the
# run with a non-zero status.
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

timed tests bash -c 'cmake -S . -B build -DVORLIX_TESTS=ON && cmake --build build -j"$(nproc)" && ctest --test-dir build -j"$(nproc)" --no-tests=error --output-on-failure && cmake -S . -B build-sanitize -DVORLIX_TESTS=ON -DVORLIX_SANITIZE=ON && cmake --build build-sanitize -j"$(nproc)" && VORLIX_DIFF_LEVELS="1 5" ctest --test-dir build-sanitize -j"$(nproc)" --no-tests=error --output-on-failure'

# Every kernel form through the whole program: builds that force each form
# (the default build runs the best one the processor has) code the golden
# archives and match the reference coder byte for byte. A form the processor
# lacks is skipped: its build would refuse to code.
forced_form() {
    local form=$1 dir=build-form-$1
    if ! runs_form "$form"; then
        echo "kernel form $form: SKIPPED, this processor lacks its instructions (AVX-512 F, BW and VL for avx512)"
        return 0
    fi
    cmake -S . -B "$dir" -DVORLIX_TESTS=ON -DVORLIX_KERNEL_FORM="$form" >/dev/null &&
        cmake --build "$dir" -j"$(nproc)" --target vorlix vorlix_reference primitives_kernels_test &&
        "$dir/primitives_kernels_test" --gtest_brief=1 &&
        bash tests/golden_archives_test.sh "$dir/vorlix" . &&
        VORLIX_DIFF_LEVELS="1 5" bash tests/reference_diff_test.sh "$dir/vorlix" . >"$dir/reference_diff.log" ||
        { cat "$dir/reference_diff.log" 2>/dev/null; echo "kernel form $form: FAILED"; return 1; }
    echo "kernel form $form: golden archives and reference comparison passed"
}
timed form-scalar forced_form scalar
timed form-sse2 forced_form sse2
timed form-avx2 forced_form avx2
timed form-avx512 forced_form avx512

# clang with every warning an error; building is the check.
timed clang-build bash -c 'cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-Werror -DVORLIX_TESTS=ON >/dev/null && cmake --build build-clang -j"$(nproc)"'

# Every fuzz target for a minute, side by side, from its seeds and the kept
# regression inputs; a finding fails the run.
timed fuzz bash tests/fuzz/run_fuzzers.sh 60 build-fuzz
