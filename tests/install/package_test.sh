#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package: builds it with CPack from the build folder into a
# temporary folder, checks its control fields and file list, unpacks it into
# a temporary root with dpkg -x and runs the program from there.
#
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION
#
# Skips (status 77) where dpkg-deb or dpkg-shlibdeps is missing.
set -u
build=$1
src=$2
version=$3
for tool in dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || {
        echo "SKIP: no $tool here (Debian packages dpkg, dpkg-dev)"
        exit 77
    }
done
. "$(dirname "$0")/checks.sh"

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$tmp/out/gubs-count_${version}-1_${arch}.deb
[ -f "$deb" ] || { ls -R "$tmp/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }
if grep -qi 'warning' "$tmp/cpack.log"; then fail "cpack warned: $(grep -i -A3 warning "$tmp/cpack.log")"; fi

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = gubs-count ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
# Depends as dpkg-shlibdeps finds them: the C and C++ runtimes, versioned.
depends=$(field Depends)
for lib in libc6 "libstdc\\+\\+6"; do
    grep -qE "(^|, )$lib \(>= [0-9.]+\)" <<<"$depends" || fail "Depends lacks $lib: '$depends'"
done
field Description | grep -q "^ .*80x25" || fail "Description: $(field Description)"
# The maintainer the build was configured with, not whoever built it.
maintainer=$(sed -n 's/^GUB_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ -n "$maintainer" ] && [ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer: $(field Maintainer)"

# The file list: the program, its manual page, the documents (gzipped when
# over 4 kB, the copyright file and the pictures aside) and lintian's
# overrides, no more.
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort >"$tmp/files"
doc=usr/share/doc/gubs-count
as_doc() { if [ "$(stat -c %s "$1")" -gt 4096 ]; then echo "$doc/$2.gz"; else echo "$doc/$2"; fi; }
{
    echo usr/bin/gub_isp
    echo usr/share/man/man1/gub_isp.1.gz
    echo usr/share/lintian/overrides/gubs-count
    echo "$doc/copyright"
    echo "$doc/changelog.Debian.gz"
    as_doc "$src/README.md" README.md
    as_doc "$src/NEWS.md" NEWS.md
    for f in "$src"/docs/*.md; do [ -e "$f" ] && as_doc "$f" "docs/${f##*/}"; done
    for f in "$src"/docs/screens/*.png; do echo "$doc/docs/screens/${f##*/}"; done
} | sort >"$tmp/expected"
diff -u "$tmp/expected" "$tmp/files" >&2 || fail "file list differs (above)"
# Owned by root, directories 755, files 644, the program 755.
dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '
    $2 != "root/root" { print "owner " $2 " " $6 }
    /^d/ && $1 != "drwxr-xr-x" { print "mode " $1 " " $6 }
    /^-/ && $6 != "./usr/bin/gub_isp" && $1 != "-rw-r--r--" { print "mode " $1 " " $6 }
    $6 == "./usr/bin/gub_isp" && $1 != "-rwxr-xr-x" { print "mode " $1 " " $6 }' >"$tmp/bad"
[ ! -s "$tmp/bad" ] || fail "ownership or modes: $(cat "$tmp/bad")"

# Unpacked into a temporary root, the program answers from there.
root=$tmp/root
dpkg -x "$deb" "$root" || fail "dpkg -x"
prog=$root/usr/bin/gub_isp
[ "$(setsid -w "$prog" --version </dev/null | head -n 1)" = "gub_isp (Gub's Count) $version" ] ||
    fail "--version from the package"
LC_ALL=C.UTF-8 setsid -w "$prog" --help </dev/null >"$tmp/help"
rc=$?
[ "$rc" = 0 ] && grep -q '^Использование: gub_isp' "$tmp/help" || fail "--help from the package: status $rc"
# The compressed files carry no name or time stamp (reproducible), and read
# back as their sources: the manual page as the build configured it, the
# documents but for their links to the gzipped pages, which name the .gz
# (doc_links_test.sh follows them).
for gz in $(cd "$root" && find . -name '*.gz' | sed 's|^\./||'); do
    gzip -t "$root/$gz" || fail "$gz: not gzip"
    [ "$(od -An -tx1 -j3 -N5 "$root/$gz" | tr -d ' ')" = 0000000000 ] || fail "$gz: has a name or time stamp"
    case $gz in
        usr/share/man/man1/gub_isp.1.gz) source=$build/gub_isp.1 ;;
        "$doc"/changelog.Debian.gz) continue ;;
        "$doc"/*) source=$src/${gz#"$doc"/}; source=${source%.gz} ;;
    esac
    cmp -s <(gzip -dc "$root/$gz" | sed -E 's/(\]\([^)]*\.md)\.gz([)#])/\1\2/g') "$source" ||
        fail "$gz differs from $source"
done
# The pictures README and the documents link (relative paths) lie beside
# them in the package.
for md in $(cd "$root/$doc" && find . -name '*.md*' | sed 's|^\./||'); do
    dir=$(dirname "$root/$doc/$md")
    links=$(zcat -f "$root/$doc/$md" | grep -oE '\]\([^)#]+\.png\)' | sed 's/^](//; s/)$//')
    [ "$md" != README.md.gz ] || [ -n "$links" ] || fail "README shows no pictures?"
    for link in $links; do
        [ -f "$dir/$link" ] || fail "$md: picture $link not in the package"
    done
done

# The Debian changelog: one entry for this version, an item for each of
# NEWS.md's items of this version, signed by the package's maintainer and
# dated with the commit's time (the time of the package's files).
changelog=$(gzip -dc "$root/$doc/changelog.Debian.gz")
[ "$(head -n 1 <<<"$changelog")" = "gubs-count ($version-1) unstable; urgency=medium" ] ||
    fail "changelog's first line: $(head -n 1 <<<"$changelog")"
news_items=$(awk -v v="## $version" '/^## / { on = ($0 == v) } on && /^- /' "$src/NEWS.md" | wc -l)
[ "$news_items" -gt 0 ] || fail "NEWS.md has no items under '## $version'"
[ "$(grep -c '^  \* ' <<<"$changelog")" = "$news_items" ] || fail "changelog items: not NEWS.md's $news_items"
awk '/^  / && length > 80 { exit 1 }' <<<"$changelog" || fail "changelog items' lines over 80 columns"
epoch=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | awk '$6 == "./usr/bin/gub_isp" { print $4 " " $5 }')
trailer=" -- $maintainer  $(LC_ALL=C date -u -d "$epoch UTC" '+%a, %d %b %Y %H:%M:%S +0000')"
[ "$(tail -n 1 <<<"$changelog")" = "$trailer" ] || fail "changelog's trailer: '$(tail -n 1 <<<"$changelog")', not '$trailer'"

# The copyright file in Debian's machine-readable format names the MIT
# licence, whose text is LICENSE's word for word.
copyright=$root/$doc/copyright
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright: not machine-readable"
grep -q '^License: MIT$' "$copyright" || fail "copyright names no MIT licence"
diff <(awk '/^License: MIT$/ { on = 1; next } on && /^ / { print; next } { on = 0 }' "$copyright" |
        sed 's/^ //; s/^\.$//' | tr -s ' \n' ' ') \
     <(sed -n '/^Permission/,$p' "$src/LICENSE" | tr -s ' \n' ' ') >/dev/null ||
    fail "copyright's licence text is not LICENSE's"
grep -q "^Copyright: .*$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")" "$copyright" ||
    fail "copyright's holder is not LICENSE's"

# The program stripped as dh_strip strips it.
if command -v readelf >/dev/null; then
    sections=$(readelf -SW "$prog" | grep -oE '\.(comment|note|debug[a-z_]*|symtab) ' | sort -u | tr '\n' ' ')
    [ -z "$sections" ] || fail "the program keeps sections $sections"
fi
if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$root/usr/share/man/man1/gub_isp.1.gz" 2>&1 | grep -q '^EXIT STATUS' ||
        fail "man -l cannot render the packaged page"
fi

finish "package $(basename "$deb") checked"
