// SPDX-License-Identifier: MIT
// The count file: its bytes and their number, and the writer that fills the
// stream with them while drawing the progress bar.
#pragma once

#include <cstdint>

#include "program/count_stream.h"

class win;

// The bytes write_count writes for N = index: the header line alone for N < 1.
std::uint64_t count_file_size(std::int16_t index);

// Writes the count file for N = index into fyp: the header line, then the
// groups 1..N, with a block of the progress bar puts on proc at each block
// point while fewer than 42 blocks stand. summ is N * (N + 1) / 2 and kolvo
// the bar width; the block interval is summ / kolvo. sch counts the grunts
// since the last block point: the writer sets it to 0 first, so every run
// starts on an empty bar, and leaves the count of the run's end in it.
// The file's space is reserved first (count_stream::reserve). Everything is
// handed to the system before the return. Returns 0, or 1 when a write failed
// (the writer stops at the first failed write).
int write_count(count_stream& fyp, std::int16_t index, std::int32_t summ, std::int32_t kolvo,
                std::int32_t& sch, win& proc);
