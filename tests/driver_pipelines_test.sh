#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Pipelines. An archive read from a pipe: extraction, test, listing and
# standard output read the header once and the coded stream in order, with no
# seek, and a pipe cut short is reported as damage. (The archive was once
# opened for update, so a run reading /dev/stdin held the pipe's write end
# itself and never ended: every run here has a time limit.) Standard input as
# an entry (--stdin NAME), spooled to TMPDIR and never left there, and the
# archive written to standard output (-c).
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

# --- Standard input as an entry, and the archive on standard output. Every
# run spools to its own TMPDIR, which must be empty afterwards. ---
spool="$tmp/spool"
mkdir -p "$spool" "$tmp/s"
export TMPDIR="$spool"
tar cf "$tmp/in.tar" -C "$tmp" in
cd "$tmp/s"
spool_empty() { [ -z "$(ls -A "$spool")" ] || { ls -la "$spool"; fail "$1: the spool file was left in TMPDIR"; }; }

# case NAME EXPECTED_STATUS PIPELINE: runs the pipeline (its last command's
# status counts) in $tmp/s, output in $tmp/log.
case_status() {
    local name=$1 expected=$2 status=0
    shift 2
    bash -c "set -o pipefail; $*" >"$tmp/log" 2>&1 </dev/null || status=$?
    [ "$status" = "$expected" ] || { cat "$tmp/log"; fail "$name: status $status, not $expected"; }
    spool_empty "$name"
}
v="timeout 60 $vorlix"
stored() { $v --stdout "$1" "$2" 2>/dev/null; }

# tar into one entry, under a name of its own, in the archive named after it.
case_status "tar | --stdin NAME ARCHIVE" 0 "tar cf - -C '$tmp' in | $v -5 --stdin in.tar backup"
stored backup.vorlix in.tar | cmp -s - "$tmp/in.tar" || fail "--stdin: the stored tar differs"
[ "$($v --list backup.vorlix | sed -n 2p)" = "$(printf '%12d in.tar' "$(stat -c %s "$tmp/in.tar")")" ] ||
    fail "--stdin: the listing does not show one entry in.tar"
# Without an archive name the archive is named after the entry; with files
# the entry comes after them; an empty input is an empty entry.
case_status "cat | --stdin" 0 "cat '$tmp/in/text.txt' | $v -1 --stdin sub/t.txt"
stored t.txt.vorlix sub/t.txt | cmp -s - "$tmp/in/text.txt" || fail "--stdin alone: the entry differs"
case_status "head -c | --stdin with files" 0 "head -c 5000 '$tmp/in/true.elf' | $v -0 --stdin cut.elf pack '$tmp/in/text.txt'"
[ "$($v --list pack.vorlix | sed -n '2s/.* //p;3s/.* //p' | tr '\n' ' ')" = "text.txt cut.elf " ] ||
    fail "--stdin with files: wrong entries"
stored pack.vorlix cut.elf | cmp -s - <(head -c 5000 "$tmp/in/true.elf") || fail "--stdin with files: cut.elf differs"
case_status "empty input" 0 ": | $v --stdin empty e"
[ "$(stored e.vorlix empty | wc -c)" = 0 ] || fail "--stdin: the empty entry is not empty"

# The archive on standard output, into a pipe and on through another run.
case_status "-c | cat" 0 "$v -2 -c '$tmp/in' | cat >c.vorlix"
$v -d c.vorlix out >/dev/null && cmp -s out/in/true.elf "$tmp/in/true.elf" || fail "-c: the archive does not extract"
case_status "tar | --stdin -c | --test" 0 "tar cf - -C '$tmp' in | $v -1 --stdin in.tar -c | $v --test /dev/stdin"
grep -q '^/dev/stdin: archive OK$' "$tmp/log" || { cat "$tmp/log"; fail "--stdin -c | --test: no archive OK"; }
# The messages of -c go to standard error; standard output holds the archive alone.
$v -0 -c "$tmp/in/text.txt" 2>"$tmp/err" | cmp -s - <(cd "$tmp/in" && $v -0 -c text.txt 2>/dev/null) ||
    fail "-c: not the same archive twice"
grep -q '^Creating archive on standard output with 1 file(s)...$' "$tmp/err" || fail "-c: no messages on standard error"
if command -v script >/dev/null; then
    script -qec "$vorlix -0 -c '$tmp/in/text.txt'" /dev/null >"$tmp/log" 2>&1 </dev/null && fail "-c at a terminal ran"
    grep -q 'standard output is a terminal' "$tmp/log" || { cat "$tmp/log"; fail "-c at a terminal: no message"; }
fi

# Failures: nothing is archived and the spool is gone.
case_status "unsafe stored name" 1 "echo x | $v --stdin ../up p1"
grep -q '^--stdin ../up: name cannot be stored' "$tmp/log" || { cat "$tmp/log"; fail "unsafe name: message"; }
case_status "name taken by a file" 1 "echo x | $v --stdin text.txt p2 '$tmp/in/text.txt'"
case_status "no TMPDIR" 1 "echo x | TMPDIR='$tmp/none' $v --stdin a p3"
grep -qx "spooling standard input to $tmp/none: No such file or directory" "$tmp/log" ||
    { cat "$tmp/log"; fail "missing TMPDIR: message"; }
case_status "a file size limit" 1 "head -c 300000 /dev/zero | (ulimit -f 100; $v --stdin z p4)"
grep -qx "spooling standard input to $spool: File too large" "$tmp/log" || { cat "$tmp/log"; fail "size limit: message"; }
# A full disk, where a small file system can be mounted.
if unshare -rm true 2>/dev/null; then
    case_status "a full TMPDIR" 1 "unshare -rm bash -c \"mount -t tmpfs -o size=64k tmpfs '$spool' &&
        head -c 300000 /dev/zero | $v --stdin z p5\""
    grep -qx "spooling standard input to $spool: No space left on device" "$tmp/log" ||
        { cat "$tmp/log"; fail "full TMPDIR: message"; }
else
    echo "a full TMPDIR: not tried (no mount namespace here)"
fi
ls p?.vorlix* 2>/dev/null && fail "a failed run left an archive"

# While the spool fills, TMPDIR holds no name of it, so an interrupt leaves
# nothing behind.
{ head -c 100000 "$tmp/in/true.elf"; sleep 5; } | $v --stdin slow p6 >/dev/null 2>&1 &
runner=$!
sleep 1
spool_empty "during the spooling"
kill -TERM "$runner"  # timeout passes it on
status=0
wait "$runner" 2>/dev/null || status=$?
[ "$status" != 0 ] || fail "the interrupted run ended with status 0"
spool_empty "after an interrupt"
ls p6.vorlix* 2>/dev/null && fail "an interrupted run left an archive"
echo "--stdin and -c: archives from and to pipes, nothing left in TMPDIR"
