#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One version, one copyright, one licence: --version, the manual page, the
# release notes, the Debian package, the Windows .exe's version resource and
# the web page's panel say what CMake's project(VERSION) and LICENSE say.
#
#   version_test.sh VERSION SOURCE_DIR BUILD_DIR PROGRAM [JOBS]
#
# The package's part is left out without dpkg-deb and dpkg-shlibdeps, the
# .exe's without mingw-w64, the page's without emscripten, each saying so.
set -u
version=$1
src=$2
build=$3
prog=$4
jobs=${5:-4}
. "$(dirname "$0")/checks.sh"

copyright=$(grep -m 1 '^Copyright ' "$src/LICENSE")
[ -n "$copyright" ] || fail "LICENSE has no Copyright line"
[ "$(head -n 1 "$src/LICENSE")" = "MIT License" ] || fail "LICENSE is not the MIT licence"

# --version: the name and version, LICENSE's copyright line, the licence in
# one line.
setsid -w "$prog" --version </dev/null >"$tmp/version"
[ "$(sed -n 1p "$tmp/version")" = "gub_isp (Gub's Count) $version" ] || fail "--version: '$(sed -n 1p "$tmp/version")'"
[ "$(sed -n 2p "$tmp/version")" = "$copyright" ] || fail "--version's copyright: '$(sed -n 2p "$tmp/version")'"
licence=$(sed -n 3p "$tmp/version")
[[ $licence == "License MIT: "* ]] || fail "--version's licence: '$licence'"

# The manual page as configured: the version in its header, dated with the
# time the package's files carry, and the same two lines under COPYRIGHT.
page=$build/gub_isp.1
th=$(grep '^\.TH ' "$page")
grep -qF "\"Gub's Count $version\"" <<<"$th" || fail "manual page header: $th"
epoch=$(sed -n 's/^set(CPACK_GUB_SOURCE_DATE_EPOCH "\([0-9]*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$epoch" ] && [ "$(awk '{ print $4 }' <<<"$th")" = "$(date -u -d "@$epoch" +%F)" ] ||
    fail "manual page dated $(awk '{ print $4 }' <<<"$th"), the build's time is ${epoch:-unset}"
section=$(awk '/^\.SH COPYRIGHT/ { on = 1; next } /^\.SH/ { on = 0 } on && !/^\./' "$page")
[ "$section" = "$copyright"$'\n'"$licence" ] || fail "manual page's COPYRIGHT: '$section'"

# The welcome and farewell windows show the version as the program's own
# texts: they must say the same.
for text in "Версия $version " "Gub's Count, версия $version\""; do
    grep -qF "$text" "$src/program/dialogue.cpp" || fail "the dialogue does not show '$text'"
done

# The release notes have a section for this version.
grep -qx "## $version" "$src/NEWS.md" || fail "NEWS.md has no '## $version'"

# The package, built by CPack from this build folder.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
    if cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/deb" >"$tmp/cpack.log" 2>&1; then
        deb=$(ls "$tmp"/deb/*.deb)
        [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "package Version: $(dpkg-deb -f "$deb" Version)"
    else
        cat "$tmp/cpack.log" >&2
        fail "cpack"
    fi
else
    echo "package left out: no dpkg-deb or dpkg-shlibdeps (Debian packages dpkg, dpkg-dev)"
fi

# The .exe's version resource, read back from gub_isp.exe by windres.
windres=$(command -v x86_64-w64-mingw32-windres)
if [ -n "$windres" ] && { command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++; } >/dev/null; then
    if cmake -S "$src" -B "$tmp/win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DGUB_TESTS=OFF -DGUB_BENCH=OFF >"$tmp/win.log" 2>&1 &&
        cmake --build "$tmp/win" -j "$jobs" --target gub_isp >>"$tmp/win.log" 2>&1; then
        "$windres" -i "$tmp/win/gub_isp.exe" -O rc >"$tmp/exe.rc" || fail "windres cannot read gub_isp.exe"
        IFS=. read -r major minor patch <<<"$version"
        numbers="${major:-0}, ${minor:-0}, ${patch:-0}, 0"
        value() { sed -n "s/^ *VALUE \"$1\", \"\\(.*\\)\"\$/\\1/p" "$tmp/exe.rc"; }
        grep -qx " FILEVERSION $numbers" "$tmp/exe.rc" || fail ".exe FILEVERSION: $(grep FILEVERSION "$tmp/exe.rc")"
        grep -qx " PRODUCTVERSION $numbers" "$tmp/exe.rc" || fail ".exe PRODUCTVERSION: $(grep PRODUCTVERSION "$tmp/exe.rc")"
        [ "$(value FileVersion)" = "$version" ] || fail ".exe FileVersion: '$(value FileVersion)'"
        [ "$(value ProductVersion)" = "$version" ] || fail ".exe ProductVersion: '$(value ProductVersion)'"
        [ "$(value ProductName)" = "Gub's Count" ] || fail ".exe ProductName: '$(value ProductName)'"
        [ -n "$(value FileDescription)" ] || fail ".exe has no FileDescription"
        [ "$(value LegalCopyright)" = "$copyright, License MIT" ] || fail ".exe LegalCopyright: '$(value LegalCopyright)'"
        [ "$(value Comments)" = "$licence" ] || fail ".exe Comments: '$(value Comments)'"
    else
        tail -30 "$tmp/win.log" >&2
        fail "the Windows build"
    fi
else
    echo ".exe left out: no mingw-w64 (Debian: g++-mingw-w64-x86-64)"
fi

# The web page shows the version in its panel: the site built from these
# sources, as make web builds it.
if command -v em++ >/dev/null && command -v emcmake >/dev/null; then
    if NODE_PATH=${NODE_PATH:-/usr/share/nodejs} emcmake cmake -S "$src" -B "$tmp/web" -G Ninja \
            -DCMAKE_BUILD_TYPE=Release -DGUB_TESTS=OFF -DGUB_BENCH=OFF -DGUB_E2E=OFF >"$tmp/web.log" 2>&1 &&
        NODE_PATH=${NODE_PATH:-/usr/share/nodejs} cmake --build "$tmp/web" -j "$jobs" >>"$tmp/web.log" 2>&1; then
        shown=$(sed -n 's|.*<p class="note" id="version">\([^<]*\)</p>.*|\1|p' "$tmp/web/site/index.html")
        [ "$shown" = "Gub's Count $version" ] || fail "the page's version: '$shown'"
    else
        tail -30 "$tmp/web.log" >&2
        fail "the web build"
    fi
else
    echo "the page left out: no emscripten (Debian: emscripten)"
fi

finish "version $version everywhere"
