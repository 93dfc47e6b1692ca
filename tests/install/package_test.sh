#!/usr/bin/env bash
# The Debian package: builds it with CPack from the build folder into a
# temporary folder, checks its control fields and file list, unpacks it into
# a temporary root with dpkg -x and runs the program from there.
#
#   package_test.sh BUILD_DIR SOURCE_DIR
#
# Skips (status 77) where dpkg-deb or dpkg-shlibdeps is missing.
set -u
build=$1
src=$2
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
deb=$tmp/out/gubs-count_1.3-1_${arch}.deb
[ -f "$deb" ] || { ls -R "$tmp/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }
if grep -qi 'warning' "$tmp/cpack.log"; then fail "cpack warned: $(grep -i -A3 warning "$tmp/cpack.log")"; fi

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = gubs-count ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.3-1 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
# Depends as dpkg-shlibdeps finds them: the C and C++ runtimes, versioned.
depends=$(field Depends)
for lib in libc6 "libstdc\\+\\+6"; do
    grep -qE "(^|, )$lib \(>= [0-9.]+\)" <<<"$depends" || fail "Depends lacks $lib: '$depends'"
done
field Description | grep -q "^ .*80x25" || fail "Description: $(field Description)"

# The file list: the program, its manual page and the documents, no more.
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort >"$tmp/files"
{
    echo usr/bin/gub_isp
    echo usr/share/man/man1/gub_isp.1.gz
    for f in README.md copyright changelog.Debian.gz; do echo "usr/share/doc/gubs-count/$f"; done
    for f in "$src"/docs/screens/*.png; do echo "usr/share/doc/gubs-count/docs/screens/${f##*/}"; done
    for f in "$src"/docs/*.md; do echo "usr/share/doc/gubs-count/docs/${f##*/}"; done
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
[ "$(setsid -w "$prog" --version </dev/null)" = "gub_isp (Gub's Count) 1.3" ] || fail "--version from the package"
LC_ALL=C.UTF-8 setsid -w "$prog" --help </dev/null >"$tmp/help"
rc=$?
[ "$rc" = 0 ] && grep -q '^Использование: gub_isp' "$tmp/help" || fail "--help from the package: status $rc"
# The compressed documents carry no name or time stamp (reproducible), and
# the manual page reads back as the source.
for gz in usr/share/man/man1/gub_isp.1.gz usr/share/doc/gubs-count/changelog.Debian.gz; do
    gzip -t "$root/$gz" || fail "$gz: not gzip"
    [ "$(od -An -tx1 -j3 -N5 "$root/$gz" | tr -d ' ')" = 0000000000 ] || fail "$gz: has a name or time stamp"
done
cmp -s <(gzip -dc "$root/usr/share/man/man1/gub_isp.1.gz") "$src/docs/gub_isp.1" || fail "manual page differs from docs/gub_isp.1"
if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$root/usr/share/man/man1/gub_isp.1.gz" 2>&1 | grep -q '^EXIT STATUS' ||
        fail "man -l cannot render the packaged page"
fi

finish "package $(basename "$deb") checked"
