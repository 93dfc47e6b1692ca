# SPDX-License-Identifier: MIT
# What the install test scripts share (sourced): a temporary folder $tmp,
# removed at the end, and failures counted instead of stopping at the first.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The end of a script: status 1 after any failure, else the line given.
finish() {
    [ "$failures" = 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
    echo "$*"
}
