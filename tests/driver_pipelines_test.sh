#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# An archive read from a pipe: extraction, test, listing and standard output
# read the header once and the coded stream in order, with no seek, and a
# pipe cut short is reported as damage. (The archive was once opened for
# update, so a run reading /dev/stdin held the pipe's write end itself and
# never ended: every run here has a time limit.)
# Usage: driver_pipelines_test.sh VORLIX_BINARY SOURCE_DIR
set -euo pipefail
vorlix=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# from_pipe ARCHIVE ARGS...: the program with ARGS reading ARCHIVE from a
# pipe; its status (the writer's, cut off where the program reads no more,
# does not count).
from_pipe() {
    local archive=$1
    shift
    set +o pipefail
    cat "$archive" 2>/dev/null | timeout 60 "$vorlix" "$@"
    local status=${PIPESTATUS[1]}
    set -o pipefail
    return "$status"
}

mkdir -p "$tmp/in"
head -c 20000 "$2/tests/fixtures/golden/license.txt" >"$tmp/in/text.txt"
cp "$2/tests/fixtures/golden/true.elf" "$tmp/in/true.elf"
for level in 0 1; do
    (cd "$tmp/in" && "$vorlix" -$level "$tmp/p$level" text.txt true.elf >/dev/null </dev/null)
    archive="$tmp/p$level.vorlix"
    out="$tmp/out$level"
    from_pipe "$archive" -d /dev/stdin "$out" >"$tmp/log" ||
        { cat "$tmp/log"; fail "level $level: extraction from a pipe"; }
    cmp -s "$out/text.txt" "$tmp/in/text.txt" && cmp -s "$out/true.elf" "$tmp/in/true.elf" ||
        fail "level $level: extracted files differ"
    from_pipe "$archive" --test /dev/stdin >"$tmp/log" ||
        { cat "$tmp/log"; fail "level $level: test from a pipe"; }
    grep -q '^/dev/stdin: archive OK$' "$tmp/log" || { cat "$tmp/log"; fail "level $level: no archive OK"; }
    from_pipe "$archive" --stdout /dev/stdin true.elf >"$tmp/data" 2>/dev/null &&
        cmp -s "$tmp/data" "$tmp/in/true.elf" || fail "level $level: --stdout from a pipe"
    from_pipe "$archive" --list /dev/stdin >"$tmp/log" && grep -q ' true.elf$' "$tmp/log" ||
        { cat "$tmp/log"; fail "level $level: --list from a pipe"; }
    # The pipe ends before the archive does.
    status=0
    head -c $(($(stat -c %s "$archive") - 300)) "$archive" | timeout 60 "$vorlix" --test /dev/stdin >"$tmp/log" ||
        status=$?
    [ $status = 1 ] && grep -q 'archive truncated or damaged' "$tmp/log" ||
        { cat "$tmp/log"; fail "level $level: a cut pipe gave status $status"; }
done
echo "extraction, test, listing and standard output read archives from pipes"
