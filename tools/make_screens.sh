#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's pictures of the program's screens: readme_screens plays
# a scripted dialogue against the test backend and saves six text-mode images
# (character and attribute per cell), which ansilove renders into
# docs/screens/*.png.
#
#   tools/make_screens.sh            # build directory "build"
#   BUILD=build-other tools/make_screens.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-build}
out=$root/docs/screens

if ! command -v ansilove >/dev/null; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        apt-get install -y ansilove >/dev/null || { apt-get update >/dev/null && apt-get install -y ansilove >/dev/null; }
    else
        echo "make_screens.sh: ansilove is needed (Debian: apt-get install ansilove)" >&2
        exit 1
    fi
fi

[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target readme_screens

images=$(mktemp -d)
trap 'rm -rf "$images"' EXIT
"$build/tools/readme_screens" "$images"

mkdir -p "$out"
for shot in 1-welcome 2-name 3-number 4-progress 5-menu 6-farewell; do
    bin=$images/$shot.bin
    if [ "$(stat -c %s "$bin" 2>/dev/null || echo 0)" != 4000 ]; then
        echo "make_screens.sh: no image for $shot" >&2
        exit 1
    fi
    ansilove -q -t bin -f cp866 -c 80 -o "$out/$shot.png" "$bin"
done
echo "pictures in ${out#"$root"/}:"
ls "$out"
