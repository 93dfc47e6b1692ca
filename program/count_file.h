// SPDX-License-Identifier: MIT
// The count file: its bytes and their number, and the writer that fills the
// stream with them while drawing the progress bar.
#pragma once

#include <cstdint>

#include "program/count_stream.h"

class win;

// The bytes write_count writes for N = count: the header line alone for N < 1.
std::uint64_t count_file_size(std::int16_t count);

// The progress bar of one count: a block put in its window, at the window's
// cursor, at each block point while fewer than 42 blocks stand. The block
// interval is grunts / width: a block at every interval-th grunt for an
// interval above 0, at every grunt for 0, at none below it; a zero width
// draws no bar.
struct count_bar {
    win& window;
    std::int32_t grunts;  // the count's grunts as reckoned before the run, N * (N + 1) / 2
    std::int32_t width;   // the bar's width in blocks
    // The grunts since the last block point: the writer sets it to 0 first,
    // so every run starts on an empty bar, and leaves the run's end in it.
    std::int32_t since_block = 0;
};

// Writes the count file for N = count into the stream: the header line, then
// the groups 1..N, drawing the bar as the grunts go out. The file's space is
// reserved first (count_stream::reserve). Everything is handed to the system
// before the return. Returns 0, or 1 when a write failed (the writer stops at
// the first failed write).
int write_count(count_stream& stream, std::int16_t count, count_bar& bar);
