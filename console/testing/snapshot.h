// SPDX-License-Identifier: MIT
// Pictures of the console for tests and tools: the page and the cursor,
// read as text, compared, saved as a raw text-mode image.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

// A picture of the console: the page and the cursor.
struct con_snapshot {
    std::uint8_t page[CON_PAGE_BYTES];
    int cur_x, cur_y;  // 0-based
    bool cur_visible;

    std::uint8_t ch(int x, int y) const { return page[(y * CON_COLS + x) * 2]; }
    std::uint8_t attr(int x, int y) const { return page[(y * CON_COLS + x) * 2 + 1]; }
    // Row y as UTF-8 text (00h shown as a space).
    std::string row(int y) const;
    // Columns x0..x1 of row y as UTF-8 text.
    std::string text(int x0, int x1, int y) const;
    bool operator==(const con_snapshot& o) const;
};

// The console as it is now.
con_snapshot con_snap();
// A page and a cursor as handed to a backend.
con_snapshot con_snap(con_page page, const con_cursor& cursor);

// Writes the page as a raw text-mode image (character, attribute per cell).
bool con_save_bin(const con_snapshot& s, const char* path);
