// SPDX-License-Identifier: MIT
// The 320x200 graphics frame buffer, one colour byte per pixel.
#pragma once

#include "console/dos/far_ptr.h"

constexpr int GFX_WIDTH = 320;
constexpr int GFX_HEIGHT = 200;
constexpr int GFX_BYTES = GFX_WIDTH * GFX_HEIGHT;  // 64 000

// A checked pointer to the frame buffer: pixel (x, y) is byte y * 320 + x.
far_ptr gfx_frame_ptr();
// Sets every pixel of the frame buffer to colour.
void gfx_clear(int colour);
