// The graphics side of the PC the toolkit's spare routines draw on: the
// 320x200 frame buffer with one colour byte per pixel, the 8x8 character
// patterns and the DOS multiplex service.
#pragma once

#include <cstdint>

#include "far_ptr.h"

constexpr int GFX_WIDTH = 320;
constexpr int GFX_HEIGHT = 200;
constexpr int GFX_BYTES = GFX_WIDTH * GFX_HEIGHT;  // 64 000
constexpr int GFX_GLYPHS = 128;                    // patterns for codes 0..127
constexpr int GFX_GLYPH_BYTES = 8;                 // one byte per pixel row, bit 7 leftmost

// A checked pointer to the frame buffer: pixel (x, y) is byte y * 320 + x.
far_ptr gfx_frame_ptr();
// A read-only checked pointer to the patterns: code c is bytes c * 8 .. c * 8 + 7.
far_ptr gfx_font_ptr();
// Sets every pixel of the frame buffer to colour.
void gfx_clear(int colour);

// The DOS multiplex interrupt (2Fh): takes AX and returns AX as the call
// leaves it. No multitasking host and no resident program answers here, so
// every installation check reports "not installed" (AL = 00h).
std::uint16_t dos_multiplex(std::uint16_t ax);
