#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page as the build configures it: groff finds nothing to warn
# about, man renders it with every section a reader looks for, and it names
# every option the program takes.
#
#   man_page_test.sh PAGE PROGRAM        (skips, status 77, without groff)
set -u
page=$1
prog=$2
command -v groff >/dev/null || { echo "SKIP: no groff here (Debian package groff-base)"; exit 77; }
. "$(dirname "$0")/checks.sh"

warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff -man -ww -z: $warnings"
if command -v man >/dev/null; then
    text=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"${TMPDIR:-/tmp}/man_page_test.$$")
    err=$(cat "${TMPDIR:-/tmp}/man_page_test.$$"); rm -f "${TMPDIR:-/tmp}/man_page_test.$$"
    [ -z "$err" ] || fail "man --warnings: $err"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "EXIT STATUS" ENVIRONMENT FILES NOTES BUGS COPYRIGHT; do
        grep -q "^$section\$" <<<"$text" || fail "no section $section"
    done
    for var in TERM COLORTERM LANG LC_ALL; do
        grep -qw -- "$var" <<<"$text" || fail "ENVIRONMENT does not name $var"
    done
    # Every option the usage text lists has an entry under OPTIONS.
    options=$(awk '/^OPTIONS$/ { on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$text")
    for opt in $(LC_ALL=C "$prog" --help | grep -oE -- '(^|[ [|])--?[a-zA-Z-]+' | tr -d ' [|' | sort -u); do
        grep -qE -- "^ +(-[^ ]+, )*$opt(,|$)" <<<"$options" || fail "option $opt has no entry under OPTIONS"
    done
fi
finish "manual page checked"
