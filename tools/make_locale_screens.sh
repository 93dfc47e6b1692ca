#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's pictures of the welcome screen in other locales: runs
# the built gub_isp in tmux, through luit where the terminal speaks another
# charset, reads the screen back (characters and colours) and renders it with
# ansilove into docs/screens/locale-*.png.
#
#   tools/make_locale_screens.sh       # build directory "build"
#   BUILD=build-other GUB_LUIT=/path/to/luit tools/make_locale_screens.sh
#
# Needs tmux, luit (Debian: luit), localedef with the ru_RU locale source
# (Debian: locales), python3 and ansilove.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-build}
out=$root/docs/screens
luit=${GUB_LUIT:-luit}
for tool in tmux "$luit" localedef python3 ansilove; do
    command -v "$tool" >/dev/null || { echo "make_locale_screens.sh: $tool is needed" >&2; exit 1; }
done

[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target gub_isp
program=$root/$build/gub_isp

work=$(mktemp -d)
socket=$work/tmux.sock
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
localedef -c -i ru_RU -f CP1251 "$work/ru_RU.CP1251" >/dev/null 2>&1 || true

# shot NAME LOCALE WRAPPER...: the welcome screen of gub_isp in that locale.
shot() {
    local name=$1 locale=$2
    shift 2
    tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
        "cd '$work' && env LOCPATH='$work' LC_ALL=$locale TERM=xterm $* '$program'; sleep 5"
    local tries=0
    until tmux -S "$socket" capture-pane -p | grep -q "Gub's Count"; do
        tries=$((tries + 1))
        [ $tries -lt 50 ] || { echo "make_locale_screens.sh: no welcome for $name" >&2; exit 1; }
        sleep 0.1
    done
    sleep 0.3
    tmux -S "$socket" capture-pane -p -e -N >"$work/$name.txt"
    tmux -S "$socket" kill-server
    # The captured cells as a text-mode image: code page 866 byte, CGA attribute.
    python3 - "$work/$name.txt" "$work/$name.bin" <<'EOF'
import re, sys
acs = dict(zip("lqkxjmtuvwna0f~", "┌─┐│┘└├┤┴┬┼▒█°·"))
def cga(n):  # ANSI colour number -> CGA colour number (red and blue swap)
    return (n & 8) | ((n & 1) << 2) | (n & 2) | ((n & 4) >> 2)
text = open(sys.argv[1], encoding="utf-8").read()
out = bytearray()
fg, bg, alt = 7, 0, False  # tmux carries the colours from line to line
for line in text.split("\n")[:25]:
    cells, i = [], 0
    while i < len(line):
        c = line[i]
        if c == "\x1b":
            m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
            if m:
                for p in (m.group(1) or "0").split(";"):
                    v = int(p or 0)
                    if v == 0: fg, bg = 7, 0
                    elif 30 <= v <= 37: fg = cga(v - 30)
                    elif 90 <= v <= 97: fg = cga(v - 90 + 8)
                    elif 40 <= v <= 47: bg = cga(v - 40)
                    elif v == 39: fg = 7
                    elif v == 49: bg = 0
                i += len(m.group(0))
                continue
            if line[i + 1:i + 2] in ("(", ")"):
                alt = line[i + 2:i + 3] == "0"
                i += 3
                continue
            i += 2
            continue
        ch = acs.get(c, c) if alt else c
        try:
            b = ch.encode("cp866")[0]
        except UnicodeEncodeError:
            b = ord("?")
        cells.append((b, (bg << 4) | fg))
        i += 1
    cells = (cells + [(32, 7)] * 80)[:80]
    for b, a in cells:
        out += bytes([b, a])
out += bytes([32, 7]) * (2000 - len(out) // 2)
open(sys.argv[2], "wb").write(out[:4000])
EOF
    ansilove -q -t bin -f cp866 -c 80 -o "$out/$name.png" "$work/$name.bin"
}

mkdir -p "$out"
shot locale-c-ascii C "'$luit' -encoding ISO8859-1 --"
shot locale-cp1251 ru_RU.CP1251 "'$luit' -encoding CP1251 --"
echo "pictures in ${out#"$root"/}:"
ls "$out"/locale-*
