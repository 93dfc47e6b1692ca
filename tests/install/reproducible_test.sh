#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two builds of the same sources give the same bytes: make deb, make
# windows and make web run in two copies of the checkout, in folders of
# different names and depths, seconds apart, with different umasks, time
# zones, locales and file times; the two .deb files, and the two
# gub_isp.exe, must have one checksum, and the two sites (build-web/site,
# every file in it) the same files with the same bytes.
#
#   reproducible_test.sh SOURCE_DIR [JOBS]
#
# The copies hold the checkout's files as they are in the work tree
# (uncommitted changes included), with the last commit's time written into
# packaging/commit_time as git archive writes it. Skips (status 77) outside a
# git checkout or without dpkg-deb and dpkg-shlibdeps; the .exe's part is
# left out without mingw-w64, the site's without emscripten.
set -u
src=$1
jobs=${2:-4}
for tool in git dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool here"; exit 77; }
done
[ -z "$(git -C "$src" rev-parse --show-prefix 2>/dev/null)" ] && git -C "$src" rev-parse 2>/dev/null ||
    { echo "SKIP: $src is not a git checkout"; exit 77; }
. "$(dirname "$0")/checks.sh"

commit_time=$(git -C "$src" log -1 --format=%ct)

# copy DIR: the work tree's files (tracked or new, not ignored) into DIR.
copy() {
    mkdir -p "$1"
    (cd "$src" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf -) | tar -xf - -C "$1"
    echo "$commit_time" >"$1/packaging/commit_time"
}

# build DIR TARGET: make TARGET in DIR, as a user runs it.
build() {
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u SOURCE_DATE_EPOCH \
        make -C "$1" --no-print-directory "$2" JOBS="$jobs" >"$1.$2.log" 2>&1 && return 0
    tail -30 "$1.$2.log" >&2
    echo "make $2 in $1 failed" >&2
    return 1
}

have_mingw=false
{ command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++; } >/dev/null && have_mingw=true
have_emcc=false
command -v em++ >/dev/null && have_emcc=true

a=$tmp/a
b=$tmp/second/copy-b
copy "$a"
(umask 022 && export TZ=UTC LC_ALL=C.UTF-8 && build "$a" deb && { ! $have_mingw || build "$a" windows; } &&
    { ! $have_emcc || build "$a" web; }) ||
    fail "the first build"
sleep 1
copy "$b"
# The second copy's files dated a day before the commit (files from the
# future would only confuse the build tools).
find "$b" -exec touch -h -d "@$((commit_time - 86400))" {} +
(umask 002 && export TZ=Asia/Kolkata LC_ALL=C && unset LANG &&
    build "$b" deb && { ! $have_mingw || build "$b" windows; } && { ! $have_emcc || build "$b" web; }) ||
    fail "the second build"

# same NAME FILE_A FILE_B: one checksum, or what differs.
same() {
    local sa sb
    sa=$(sha256sum <"$2" | cut -d' ' -f1)
    sb=$(sha256sum <"$3" | cut -d' ' -f1)
    if [ "$sa" = "$sb" ]; then
        echo "$1: $sa in both builds"
        return 0
    fi
    fail "$1 differs: $sa and $sb; first differing bytes (offset, octal values):"
    cmp -l "$2" "$3" | head -5 >&2
    return 1
}

debs_a=("$a"/build-release/*.deb)
debs_b=("$b"/build-release/*.deb)
if [ -f "${debs_a[0]}" ] && [ -f "${debs_b[0]}" ]; then
    if ! same "${debs_a[0]##*/}" "${debs_a[0]}" "${debs_b[0]}"; then
        # Where the packages differ: their members, then the files and
        # their listings (times, modes, owners) inside.
        for d in a b; do
            mkdir -p "$tmp/x$d/root"
            deb=$a/build-release
            [ $d = b ] && deb=$b/build-release
            (cd "$tmp/x$d" && ar x "$deb"/*.deb && dpkg-deb -x "$deb"/*.deb root &&
                dpkg-deb --fsys-tarfile "$deb"/*.deb | TZ=UTC tar -tv --full-time >listing)
        done
        diff <(TZ=UTC ar tv "${debs_a[0]}") <(TZ=UTC ar tv "${debs_b[0]}") >&2
        for m in debian-binary control.tar.gz data.tar.gz; do
            cmp -s "$tmp/xa/$m" "$tmp/xb/$m" || echo "member $m differs" >&2
        done
        diff "$tmp/xa/listing" "$tmp/xb/listing" >&2
        diff -r "$tmp/xa/root" "$tmp/xb/root" >&2
    fi
elif [ "$failures" = 0 ]; then
    fail "make deb left no package"
fi
if $have_mingw; then
    [ -f "$a/build-windows/gub_isp.exe" ] && [ -f "$b/build-windows/gub_isp.exe" ] &&
        same gub_isp.exe "$a/build-windows/gub_isp.exe" "$b/build-windows/gub_isp.exe"
else
    echo "gub_isp.exe left out: no mingw-w64 (Debian: g++-mingw-w64-x86-64)"
fi

if $have_emcc; then
    site_a=$a/build-web/site site_b=$b/build-web/site
    if [ -f "$site_a/index.html" ] && [ -f "$site_b/index.html" ]; then
        # The whole folder, so that a file the site gains later is compared too.
        if diff -r "$site_a" "$site_b" >"$tmp/site.diff" 2>&1; then
            echo "the site: $(find "$site_a" -type f | wc -l) files, the same in both builds"
        else
            fail "the sites differ: $(cat "$tmp/site.diff")"
        fi
    else
        fail "make web left no site"
    fi
else
    echo "the site left out: no emscripten (Debian: emscripten)"
fi

finish "reproducible"
