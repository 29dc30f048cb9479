#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Files the running user may not read: an existing output file that cannot be
# read is neither compared nor replaced, and an input that the owner may read
# but this user may not is left out of the archive. Runs the program as an
# unprivileged user when started as root (root reads everything).
# Usage: driver_permissions_test.sh VORLIX_BINARY SOURCE_DIR
set -euo pipefail
vorlix=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"

fail() {
    echo "FAIL: $*"
    exit 1
}

as_user() {
    if [ "$(id -u)" = 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
    else
        "$@"
    fi
}

work="$tmp/w"
mkdir -p "$work/in" "$work/out"
printf 'new contents\n' >"$work/in/f.txt"
printf 'second\n' >"$work/in/g.txt"
(cd "$work/in" && "$vorlix" -0 "$work/pack" f.txt g.txt </dev/null >/dev/null)
chmod 666 "$work/pack.vorlix"  # extraction opens the archive for reading and writing
printf 'old\n' >"$work/out/f.txt"
chmod 222 "$work/out/f.txt"
chmod 777 "$work/out"

status=0
(cd "$work" && as_user "$vorlix" pack.vorlix out </dev/null >"$tmp/out.log" 2>"$tmp/err.log") || status=$?
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
grep -qx 'Skipping out/f.txt 13 -> not extracted' "$tmp/out.log" || fail "no skip line: $(cat "$tmp/out.log")"
grep -qx 'Extracting out/g.txt 7 -> done' "$tmp/out.log" || fail "next file not extracted: $(cat "$tmp/out.log")"
grep -qx 'out/f.txt: Permission denied' "$tmp/err.log" || fail "no system error: $(cat "$tmp/err.log")"
chmod 644 "$work/out/f.txt"
[ "$(cat "$work/out/f.txt")" = old ] || fail "the unreadable file was changed"
cmp -s "$work/in/g.txt" "$work/out/g.txt" || fail "g.txt extracted wrongly"

# An input with the owner-read bit that this user cannot open is left out,
# reported with the system's error.
mkdir -p "$tmp/c"
printf 'readable\n' >"$tmp/c/ok.txt"
printf 'secret\n' >"$tmp/c/secret.txt"
chmod 600 "$tmp/c/secret.txt"
chmod 777 "$tmp/c"
status=0
(cd "$tmp/c" && as_user "$vorlix" -0 pack ok.txt secret.txt </dev/null >"$tmp/c.log" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "compress exit status $status, expected 1"
grep -qx 'secret.txt: Permission denied' "$tmp/c.log" || fail "no system error: $(cat "$tmp/c.log")"
if grep -q 'not found' "$tmp/c.log"; then fail "an unreadable file reported as not found: $(cat "$tmp/c.log")"; fi
grep -q 'Creating archive pack.vorlix with 1 file(s)' "$tmp/c.log" || fail "archive not created: $(cat "$tmp/c.log")"
[ "$(head -c 22 "$tmp/c/pack.vorlix" | tail -c 11)" = $'9\tok.txt\r\n\x1a' ] || fail "wrong header"
echo "permission checks passed"
