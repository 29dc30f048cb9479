#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Builds the Debian package with cpack and checks it with lintian: no error
# tags. Warnings are shown but do not fail the test (they vary between
# lintian versions). Skips when lintian is not installed.
# Usage: package_lintian_test.sh VORLIX_BINARY SOURCE_DIR
set -euo pipefail
build=$(cd "$(dirname "$1")" && pwd)
if ! command -v lintian >/dev/null; then
    echo "SKIP: lintian is not installed"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$build" && cpack -G DEB -B "$tmp/pkg" >/dev/null)
deb=$(ls "$tmp"/pkg/*.deb)
status=0
lintian "$deb" >"$tmp/lintian.log" 2>"$tmp/lintian.err" || status=$?
cat "$tmp/lintian.log"
if grep -q '^E: ' "$tmp/lintian.log"; then
    echo "lintian reports errors for $(basename "$deb")"
    exit 1
fi
# Without error tags lintian ends with 0; anything else means it could not
# check the package.
if [ "$status" -ne 0 ]; then
    cat "$tmp/lintian.err"
    echo "lintian failed with status $status"
    exit 1
fi
echo "lintian: no errors for $(basename "$deb")"
