#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows build's tests: gub_isp.exe and the unit and dialogue tests
# cross-built with mingw-w64 (warnings as errors), the tests run under Wine,
# then the end-to-end cases of the .exe under Wine in tmux. Each step that
# lacks its tool is skipped with the reason.
#   tools/test_windows.sh WIN_BUILD POSIX_BUILD [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
win_build=${1:-build-windows-test}
posix_build=${2:-build}
jobs=${3:-$(nproc 2>/dev/null || echo 2)}

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null && ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
  echo "Windows tests skipped: mingw-w64 is not installed (Debian: g++-mingw-w64-x86-64)"
  exit 0
fi
if [ ! -f "$win_build/build.ninja" ]; then
  cmake -S . -B "$win_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DGUB_WERROR=ON -DGUB_BENCH=OFF
fi
cmake --build "$win_build" -j "$jobs"

# One program: it may need the system's DLLs only, never the compiler's.
dlls=$(x86_64-w64-mingw32-objdump -p "$win_build/gub_isp.exe" | sed -n 's/^\s*DLL Name: //p' | sort -u)
for d in $dlls; do
  case "${d,,}" in
    kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll) ;;
    *) echo "gub_isp.exe needs $d: it is not linked statically"; exit 1 ;;
  esac
done
echo "gub_isp.exe needs only:" $dlls

if ! command -v wine >/dev/null; then
  echo "Windows tests skipped: wine is not installed (Debian: wine, wine64)"
  exit 0
fi
# A private Wine prefix, prepared once per build folder.
export WINEPREFIX="$PWD/$win_build/wineprefix" WINEDEBUG=-all
# No .NET or HTML engine in the prefix: a console program needs neither, and
# without a display Wine would only ask for them.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
# One Wine server for all the tests (a program started while the last one's
# server is shutting down can find no console), with Wine's own services
# started here, apart from ctest's output, which they would keep open; all
# stopped at the end.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot </dev/null >/dev/null 2>&1 || true
ctest --test-dir "$win_build" --output-on-failure

# The .exe in tmux under Wine; the harness is a POSIX program of the POSIX build.
if [ ! -x "$posix_build/tests/e2e/wine_e2e_tests" ]; then
  echo "Windows end-to-end tests skipped: $posix_build/tests/e2e/wine_e2e_tests is not built"
  exit 0
fi
GUB_WINDOWS_EXE="$PWD/$win_build/gub_isp.exe" "$posix_build/tests/e2e/wine_e2e_tests"
