#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make run and make install on a machine with only a compiler, CMake, Ninja
# and make: GoogleTest, Google Benchmark, tmux and terminfo are hidden from
# CMake. The release build must configure, build without -Werror, install
# into a prefix and run from there; the full configuration must still
# succeed and say which tests it leaves out.
#
#   minimal_build_test.sh SOURCE_DIR VERSION
set -u
src=$1
version=$2
. "$(dirname "$0")/checks.sh"
# tmux is looked for only beside GoogleTest, so hiding that hides it too.
hide=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
      "-DCMAKE_IGNORE_PATH=/usr/include;/usr/local/include")
# The Makefile puts CMAKE_FLAGS on a shell command line: each word quoted.
make_flags=$(printf "'%s' " "${hide[@]}")

# What make install does, through the Makefile itself.
if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$src" --no-print-directory install REL_BUILD="$tmp/rel" PREFIX="$tmp/prefix" \
        CMAKE_FLAGS="$make_flags" >"$tmp/make.log" 2>&1; then
    tail -30 "$tmp/make.log" >&2
    fail "make install"
fi
grep -q -- '-Werror' "$tmp/rel/build.ninja" && fail "the release build uses -Werror"
grep -qi 'terminfo .*not found' "$tmp/make.log" || fail "configuration did not say terminfo is left out"
[ "$("$tmp/prefix/bin/gub_isp" --version </dev/null | head -n 1)" = "gub_isp (Gub's Count) $version" ] ||
    fail "installed gub_isp --version"
[ -f "$tmp/prefix/share/man/man1/gub_isp.1.gz" ] || fail "no manual page installed"
for f in README.md NEWS.md copyright; do
    [ -f "$tmp/prefix/share/doc/gubs-count/$f" ] || fail "$f not installed"
done

# The developers' configuration without the test libraries.
if ! cmake -S "$src" -B "$tmp/full" -G Ninja "${hide[@]}" >"$tmp/full.log" 2>&1; then
    tail -30 "$tmp/full.log" >&2
    fail "configuration without GoogleTest"
fi
grep -q 'GoogleTest not found.*left out' "$tmp/full.log" || fail "configuration did not name the tests it leaves out"

finish "minimal build checked"
