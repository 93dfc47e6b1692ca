#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The licence line, "SPDX-License-Identifier: MIT", at the top of every
# source file: the first line, or the second after a "#!" line, in the
# file's comment style.
#
#   tools/spdx_headers.sh        names the source files without it; fails if any
#   tools/spdx_headers.sh --add  puts it in where it is missing
#
# Source files: the files git tracks or would track (new ones included)
# that are C++ (.cpp, .h), CMake (CMakeLists.txt, .cmake, .cmake.in), shell
# (.sh, .ci/run), Python (.py), JavaScript (.js, .mjs), resource scripts
# (.rc, .rc.in) or the Makefile.
set -euo pipefail
cd "$(dirname "$0")/.."
line="SPDX-License-Identifier: MIT"
add=false
[ "${1:-}" = --add ] && add=true

git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "SKIP: not a git checkout"; exit 77; }
missing=0
while IFS= read -r -d '' f; do
    [ -f "$f" ] || continue
    case $f in
        *.cpp | *.h | *.js | *.mjs | *.rc | *.rc.in) comment="//" ;;
        CMakeLists.txt | */CMakeLists.txt | *.cmake | *.cmake.in | *.sh | *.py | .ci/run | Makefile) comment="#" ;;
        *) continue ;;
    esac
    first=$(head -n 1 "$f")
    at=1
    [[ $first == "#!"* ]] && at=2
    [ "$(sed -n "${at}p" "$f")" = "$comment $line" ] && continue
    if $add; then
        if [ "$at" = 2 ]; then
            sed -i "1a $comment $line" "$f"
        elif [ -s "$f" ]; then
            sed -i "1i $comment $line" "$f"
        else
            echo "$comment $line" >"$f"
        fi
        echo "added: $f"
    else
        echo "no '$comment $line' at line $at: $f"
        missing=$((missing + 1))
    fi
done < <(git ls-files -z --cached --others --exclude-standard)

if [ "$missing" -gt 0 ]; then
    echo "$missing source file(s) without the licence line; tools/spdx_headers.sh --add puts it in"
    exit 1
fi
