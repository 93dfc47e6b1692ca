// SPDX-License-Identifier: MIT
// The PC's 8x8 character patterns (the BIOS font), drawn for this program.
#pragma once

#include "console/dos/far_ptr.h"

constexpr int GFX_GLYPHS = 128;     // patterns for codes 0..127
constexpr int GFX_GLYPH_BYTES = 8;  // one byte per pixel row, bit 7 leftmost

// A read-only checked pointer to the patterns: code c is bytes c * 8 .. c * 8 + 7.
far_ptr gfx_font_ptr();
