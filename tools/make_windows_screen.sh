#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's picture of the Windows build: gub_isp.exe runs under
# Wine in tmux up to the repeat menu, the cells are saved as a text-mode
# image and ansilove renders it into docs/screens/windows-menu.png.
#   tools/make_windows_screen.sh     # needs mingw-w64, wine, tmux, ansilove
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
make windows >/dev/null
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target wine_screen >/dev/null
export WINEPREFIX=${WINEPREFIX:-$PWD/build-windows/wineprefix} WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1 || true; wineserver -w || true; }
img=$(mktemp)
trap 'rm -f "$img"' EXIT
"$build/tests/e2e/wine_screen" "$PWD/build-windows/gub_isp.exe" "$img"
ansilove -q -t bin -f cp866 -c 80 -o docs/screens/windows-menu.png "$img"
echo "docs/screens/windows-menu.png"
