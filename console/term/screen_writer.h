// SPDX-License-Identifier: MIT
// The bytes that bring a VT/xterm terminal from what it shows to a new page
// and cursor: only the cells that differ, the cursor hidden while they are
// drawn, colours and the line-drawing set switched only where they change.
// A pure function of its arguments; the caller writes the bytes.
#pragma once

#include <cstdint>
#include <string>

#include "console/backend.h"
#include "console/term/charset.h"

namespace screen {

// How many colours the terminal has.
enum class colours { c8, c16, c256 };

// The colours a terminal of this TERM and COLORTERM (nullptr: unset) has.
colours colours_for(const char* term, const char* colorterm);

// What the terminal shows, as far as the bytes sent so far tell.
struct shown {
    bool valid = false;  // page is what the terminal has; false: start afresh
    std::uint8_t page[CON_PAGE_BYTES] = {};
    bool cursor_visible = true;
    int cx = -1, cy = -1;  // the terminal's cursor, -1 unknown
    int attr = -1;         // attribute it draws with, -1 unknown
    bool acs = false;      // the line-drawing set is switched in
};

// What the bytes are made for: the colours and the character set of the
// terminal (a code page 866 byte -> the bytes to send, or a character of
// the line-drawing set).
struct target {
    colours colour_mode = colours::c16;
    const charset::output_table* glyphs = nullptr;
};

// Appends the bytes that make the terminal show page and cursor; s becomes
// what it then shows. Appends nothing when it shows them already.
void draw(shown& s, con_page page, const con_cursor& cursor, const target& t, std::string& out);

// Appends these lines, shown from the top-left corner on a clear terminal in
// place of the page (the notice of a terminal too small for it); s is left
// unknown.
void draw_notice(shown& s, const std::vector<std::string>& lines, std::string& out);

// The colour sequence for attribute attr (the blink bit never shows) after
// s.attr; empty when the terminal draws with that attribute already.
std::string colour(int from_attr, std::uint8_t attr, colours mode);

}  // namespace screen
