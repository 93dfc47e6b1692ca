#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make dist: the tarball gubs-count-VERSION.tar.gz of the last commit holds
# the commit's files and nothing else under gubs-count-VERSION/, unpacked in
# a fresh folder it builds with make program, and the program built there
# answers --version and dates its build with the commit's time. A build of
# the checkout itself is dated with its last commit too.
#
#   dist_test.sh SOURCE_DIR VERSION [JOBS]
#
# Skips (status 77) outside a git checkout. The tarball is made of the last
# commit: uncommitted changes are not in it.
set -u
src=$1
version=$2
jobs=${3:-4}
command -v git >/dev/null || { echo "SKIP: no git"; exit 77; }
[ -z "$(git -C "$src" rev-parse --show-prefix 2>/dev/null)" ] && git -C "$src" rev-parse 2>/dev/null ||
    { echo "SKIP: $src is not a git checkout"; exit 77; }
. "$(dirname "$0")/checks.sh"

commit_time=$(git -C "$src" log -1 --format=%ct)
quiet_make() { env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u SOURCE_DATE_EPOCH make --no-print-directory "$@"; }

# epoch_of BUILD_DIR: the time the build dates its files with.
epoch_of() { sed -n 's/^set(CPACK_GUB_SOURCE_DATE_EPOCH "\([0-9]*\)")$/\1/p' "$1/CPackConfig.cmake"; }

mkdir -p "$tmp/dist"
quiet_make -C "$src" dist DIST_DIR="$tmp/dist" >"$tmp/dist.log" 2>&1 || { cat "$tmp/dist.log" >&2; fail "make dist"; }
tarball=$tmp/dist/gubs-count-$version.tar.gz
if [ -f "$tarball" ]; then
    # The commit's files, each under the one top folder, and no more.
    tar -tzf "$tarball" | grep -v '/$' | sort >"$tmp/listed"
    git -C "$src" ls-tree -r --name-only HEAD | sed "s|^|gubs-count-$version/|" | sort >"$tmp/committed"
    diff "$tmp/committed" "$tmp/listed" >&2 || fail "the tarball's files are not the commit's (above)"
    ! grep -qE "^gubs-count-$version/build" "$tmp/listed" || fail "a build folder in the tarball"
    [ "$(tar -xzOf "$tarball" "gubs-count-$version/packaging/commit_time")" = "$commit_time" ] ||
        fail "packaging/commit_time in the tarball is not the commit's time $commit_time"

    # Unpacked in a fresh folder, with no git above it to help.
    mkdir -p "$tmp/fresh"
    tar -xzf "$tarball" -C "$tmp/fresh"
    dir=$tmp/fresh/gubs-count-$version
    if quiet_make -C "$dir" program JOBS="$jobs" >"$tmp/program.log" 2>&1; then
        setsid -w "$dir/build-release/gub_isp" --version </dev/null >"$tmp/version"
        [ "$(head -n 1 "$tmp/version")" = "gub_isp (Gub's Count) $version" ] ||
            fail "--version of the tarball's build: '$(head -n 1 "$tmp/version")'"
        grep -q '^License MIT' "$tmp/version" || fail "--version of the tarball's build names no licence"
        [ "$(epoch_of "$dir/build-release")" = "$commit_time" ] ||
            fail "the tarball's build is dated $(epoch_of "$dir/build-release"), not with the commit's $commit_time"
    else
        tail -30 "$tmp/program.log" >&2
        fail "make program in the unpacked tarball"
    fi
else
    fail "make dist wrote no $tarball: $(ls "$tmp/dist")"
fi

# The checkout's own configuration finds the last commit's time with git.
if env -u SOURCE_DATE_EPOCH cmake -S "$src" -B "$tmp/checkout" -G Ninja -DGUB_TESTS=OFF -DGUB_BENCH=OFF -DGUB_E2E=OFF \
        >"$tmp/checkout.log" 2>&1; then
    [ "$(epoch_of "$tmp/checkout")" = "$commit_time" ] ||
        fail "the checkout's build is dated $(epoch_of "$tmp/checkout"), not with the last commit's $commit_time"
else
    tail -30 "$tmp/checkout.log" >&2
    fail "configuring the checkout"
fi

finish "make dist checked ($(du -k "$tarball" 2>/dev/null | cut -f1) KB)"
