#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the web page's 8x16 font: the 256 glyphs of code page 866, in its
order, 16 bytes each (one byte a row, the leftmost pixel in the top bit),
taken from a PSF console font through its Unicode table.

Run once; its output is committed (console/web/site/vga16-cp866.bin, with the
font's notice beside it in vga16-cp866.txt):

    tools/make_vga_font.py /usr/share/consolefonts/FullCyrSlav-VGA16.psf.gz \
        console/web/site/vga16-cp866.bin

The font is Debian's console-setup-linux; its notice is in
keyboard-configuration's copyright.fonts.gz (u_vga16.bdf). The code page
866 byte -> Unicode table is read from console/cp866.h, the one the program
itself draws with.
"""
import gzip
import pathlib
import re
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Code points the font lists under another name for the same glyph.
ALIASES = {0x25BA: [0x25B6], 0x25C4: [0x25C0]}


def cp866_table():
    text = (ROOT / "console" / "cp866.h").read_text(encoding="utf-8")
    body = re.search(r"to_unicode\[256\] = \{(.*?)\};", text, re.S).group(1)
    table = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]+)", body)]
    assert len(table) == 256, len(table)
    return table


def read_psf(data):
    """Glyph bitmaps (height rows of one byte) and code point -> glyph index."""
    glyphs, umap = [], {}
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        pos = 4
        for i in range(count):
            glyphs.append(data[pos:pos + height])
            pos += height
        if mode & 2:
            for i in range(count):
                seq = False
                while True:
                    (u,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u == 0xFFFE:
                        seq = True
                    elif not seq:
                        umap.setdefault(u, i)
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, hsize, flags, count, size, height, width = struct.unpack_from("<7I", data, 4)
        assert width <= 8, "only fonts 8 pixels wide"
        pos = hsize
        for i in range(count):
            glyphs.append(data[pos:pos + size])
            pos += size
        if flags & 1:
            for i in range(count):
                end = data.index(b"\xff", pos)
                entry = data[pos:end]
                pos = end + 1
                single = entry.split(b"\xfe")[0].decode("utf-8")
                for ch in single:
                    umap.setdefault(ord(ch), i)
    else:
        sys.exit("not a PSF font")
    assert height == 16, "the page's cells are 16 rows high"
    return glyphs, umap


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    src, out = sys.argv[1], sys.argv[2]
    raw = pathlib.Path(src).read_bytes()
    if raw[:2] == b"\x1f\x8b":
        raw = gzip.decompress(raw)
    glyphs, umap = read_psf(raw)
    table = cp866_table()
    font = bytearray()
    for byte, cp in enumerate(table):
        if cp == 0:  # 00h shows as a blank
            cp = 0x20
        if cp == 0xA0 and cp not in umap:
            cp = 0x20
        for c in [cp] + ALIASES.get(cp, []):
            if c in umap:
                font += glyphs[umap[c]]
                break
        else:
            sys.exit(f"no glyph for {byte:02X}h (U+{cp:04X})")
    assert len(font) == 4096
    pathlib.Path(out).write_bytes(bytes(font))


if __name__ == "__main__":
    main()
