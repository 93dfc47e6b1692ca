#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the web page's icons from the program's own font: the shaded
desktop (░, blue on grey) around a blue window with "ГЫ" (the grunt the
count writes) in light green, the colours of the program's title. 32x32 VGA
pixels, written at whole factors as palette PNGs. Run once; the output is committed:

    tools/make_web_icons.py console/web/site

writes favicon.png (32x32), icon-192.png and icon-512.png there.
"""
import pathlib
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
FONT = (ROOT / "console" / "web" / "site" / "vga16-cp866.bin").read_bytes()
PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
SIZE = 32


def glyph_bit(ch, x, y):
    return (FONT[ch * 16 + y] >> (7 - x)) & 1 if x < 8 else 0


def picture():
    img = [[0] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            # The desktop: ░ tiled, blue on light grey.
            img[y][x] = 1 if glyph_bit(0xB0, x % 8, y % 16) else 7
    x0, y0, w, h = 4, 6, 24, 20
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            img[y][x] = 1
    for n, ch in enumerate(b"\x83\x9b"):  # ГЫ in code page 866
        for y in range(16):
            for x in range(9):
                if glyph_bit(ch, x, y):
                    img[y0 + 2 + y][x0 + 3 + 9 * n + x] = 10
    return img


def png(img, scale):
    n = len(img) * scale
    rows = b"".join(b"\0" + bytes(v for v in row for _ in range(scale)) for row in img for _ in range(scale))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    plte = b"".join(struct.pack(">I", c)[1:] for c in PALETTE)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 3, 0, 0, 0)) +
            chunk(b"PLTE", plte) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "console" / "web" / "site")
    img = picture()
    for name, scale in (("favicon.png", 1), ("icon-192.png", 6), ("icon-512.png", 16)):
        (out / name).write_bytes(png(img, scale))


if __name__ == "__main__":
    main()
