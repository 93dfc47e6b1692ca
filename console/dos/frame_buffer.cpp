// SPDX-License-Identifier: MIT
#include "console/dos/frame_buffer.h"

#include <cstring>

namespace {

// Keeps the frame in one static array, reached through a bounds-checked pointer or filled whole.
std::uint8_t g_frame[GFX_BYTES];

}  // namespace

far_ptr gfx_frame_ptr() { return far_ptr(g_frame, sizeof g_frame); }

void gfx_clear(int colour) { std::memset(g_frame, colour & 0xFF, sizeof g_frame); }
