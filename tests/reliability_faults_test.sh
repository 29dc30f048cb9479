#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Faults tried for real: a file size limit and a full disk while compressing
# and while extracting, an output directory that cannot be written, a
# temporary stream that cannot be created, an archive on a read-only file
# system. Each must give a clear message and exit status 1 (the read-only
# archive extracts), and no existing file may be lost. The cases that need
# file systems of their own (a 1 MB tmpfs, read-only bind mounts) run in a
# private mount namespace, which needs root; otherwise only the size limit
# cases run, and the script says so.
# Usage: reliability_faults_test.sh VORLIX_BINARY SOURCE_DIR
set -euo pipefail
vorlix=$(realpath "$1")

fail() {
    echo "FAIL: $*"
    exit 1
}

# check_run STATUS LOG MESSAGE...: the last run exited with STATUS, and each
# MESSAGE is a whole line of LOG.
check_run() {
    local status=$1 log=$2
    shift 2
    [ "$last_status" -eq "$status" ] || fail "exit status $last_status, expected $status: $(cat "$log")"
    local m
    for m in "$@"; do grep -qxF -- "$m" "$log" || fail "no line '$m' in: $(cat "$log")"; done
}

# run_vorlix LOG ARGS...: runs the program from the work directory, output
# and errors to LOG, status in last_status.
run_vorlix() {
    local log=$1
    shift
    last_status=0
    (cd "$work" && "$vorlix" "$@" </dev/null >"$log" 2>&1) || last_status=$?
}

same() { cmp -s "$1" "$2" || fail "$1 changed or differs from $2"; }

# no_temporary DIR: no pending archive is left in DIR.
no_temporary() {
    if ls "$1" | grep -q '\.tmp$'; then fail "temporary archive left in $1: $(ls "$1")"; fi
}

setup() {
    work=$tmp/work
    mkdir -p "$work/in"
    head -c 2000000 /dev/urandom >"$work/in/big"
    printf 'a small text\n' >"$work/in/small.txt"
    (cd "$work/in" && "$vorlix" -0 ../earlier small.txt </dev/null >/dev/null)
    (cd "$work/in" && "$vorlix" -0 ../both small.txt big </dev/null >/dev/null)
}

size_limit_cases() {
    # Compressing past the limit: the archive or a block's temporary stream
    # cannot be written; the earlier archive stays.
    cp "$work/earlier.vorlix" "$work/pack.vorlix"
    last_status=0
    (cd "$work" && ulimit -f 1000 && "$vorlix" -0 pack in/big </dev/null >"$tmp/limit.log" 2>&1) || last_status=$?
    check_run 1 "$tmp/limit.log"
    grep -qxE '(pack\.vorlix|in/big: tmpfile): File too large' "$tmp/limit.log" || fail "no error line: $(cat "$tmp/limit.log")"
    same "$work/pack.vorlix" "$work/earlier.vorlix"
    no_temporary "$work"
    # Extracting past the limit: the big file is not extracted (and not left
    # half written), the small one is.
    last_status=0
    (cd "$work" && ulimit -f 1000 && "$vorlix" both.vorlix lim </dev/null >"$tmp/limit_x.log" 2>&1) || last_status=$?
    check_run 1 "$tmp/limit_x.log" "Extracting lim/small.txt 13 -> done" "lim/big: File too large"
    grep -q '^Extracting lim/big 2000000 -> .*not extracted$' "$tmp/limit_x.log" || fail "big not reported"
    [ ! -e "$work/lim/big" ] || fail "half-written lim/big left behind"
    same "$work/lim/small.txt" "$work/in/small.txt"
    echo "size limit: compress and extract fail cleanly"
}

# The cases below run inside a private mount namespace.
mount_cases() {
    local full=$tmp/full ro=$tmp/ro
    mkdir -p "$full" "$ro/out"
    mount -t tmpfs -o size=1m tmpfs "$full"

    # Full disk while compressing: the new archive does not fit; the earlier
    # one is kept and no partial file is left.
    cp "$work/earlier.vorlix" "$full/pack.vorlix"
    run_vorlix "$tmp/full_c.log" -0 "$full/pack" in/big
    check_run 1 "$tmp/full_c.log" "$full/pack.vorlix: No space left on device"
    same "$full/pack.vorlix" "$work/earlier.vorlix"
    no_temporary "$full"
    echo "full disk, compressing: $(tail -1 "$tmp/full_c.log")"

    # Full disk while extracting: the small file is extracted, the big one
    # reported and removed; a file already there is compared, not touched.
    mkdir -p "$full/out"
    printf 'a small text\n' >"$full/out/small.txt"
    run_vorlix "$tmp/full_x.log" both.vorlix "$full/out"
    check_run 1 "$tmp/full_x.log" "Comparing $full/out/small.txt 13 -> identical" \
        "$full/out/big: No space left on device"
    [ ! -e "$full/out/big" ] || fail "half-written big left on the full disk"
    same "$full/out/small.txt" "$work/in/small.txt"
    echo "full disk, extracting: $(grep "No space" "$tmp/full_x.log")"

    # A read-only file system holding an earlier archive and an output
    # directory.
    cp "$work/earlier.vorlix" "$ro/old.vorlix"
    mount --bind "$ro" "$ro"
    mount -o remount,bind,ro "$ro"

    run_vorlix "$tmp/ro_x.log" both.vorlix "$ro/out"
    check_run 1 "$tmp/ro_x.log" "Skipping $ro/out/small.txt 13 -> not extracted" \
        "$ro/out/small.txt: Read-only file system"
    echo "unwritable output directory: $(grep -c 'not extracted' "$tmp/ro_x.log") files not extracted"

    run_vorlix "$tmp/ro_c.log" -0 "$ro/new" in/small.txt
    check_run 1 "$tmp/ro_c.log" "$ro/new.vorlix: Read-only file system"
    run_vorlix "$tmp/ro_c2.log" -0 "$ro/old" in/small.txt
    check_run 1 "$tmp/ro_c2.log" "$ro/old.vorlix: Read-only file system"
    same "$ro/old.vorlix" "$work/earlier.vorlix"
    echo "compressing into a read-only directory: refused"

    # An archive on a read-only file system extracts (it is only read).
    run_vorlix "$tmp/ro_a.log" "$ro/old.vorlix" "$work/from_ro"
    check_run 0 "$tmp/ro_a.log" "Extracting $work/from_ro/small.txt 13 -> done"
    same "$work/from_ro/small.txt" "$work/in/small.txt"
    echo "archive on a read-only file system: extracted"

    # No temporary stream: /tmp read-only (glibc's tmpfile ignores TMPDIR).
    # The archive goes to a tmpfs mounted over a directory below it.
    local spare=$tmp/spare
    mkdir -p "$spare"
    cp "$work/in/small.txt" "$tmp/input.txt"
    mount --bind /tmp /tmp
    mount -o remount,bind,ro /tmp
    mount -t tmpfs -o size=1m tmpfs "$spare"
    cp "$work/earlier.vorlix" "$spare/pack.vorlix"
    last_status=0
    (cd "$spare" && "$vorlix" -1 pack "$tmp/input.txt" </dev/null >"$spare/tmpfile.log" 2>&1) || last_status=$?
    check_run 1 "$spare/tmpfile.log" "$tmp/input.txt: tmpfile: Read-only file system"
    same "$spare/pack.vorlix" "$work/earlier.vorlix"
    no_temporary "$spare"
    echo "no temporary stream: $(grep tmpfile "$spare/tmpfile.log")"
}

if [ "${3:-}" = --inside ]; then
    tmp=$4
    work=$tmp/work
    mount_cases
    exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
setup
size_limit_cases
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
    unshare -m bash "$0" "$1" "$2" --inside "$tmp" || fail "mount namespace cases"
else
    echo "not root or no mount namespaces: full disk, read-only and temporary stream cases not run"
fi
echo "fault cases passed"
