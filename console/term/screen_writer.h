// SPDX-License-Identifier: MIT
// The bytes that bring a VT/xterm terminal from what it shows to a new page
// and cursor: only the cells that differ, the cursor hidden while they are
// drawn, colours and the line-drawing set switched only where they change.
// A pure function of its arguments; the caller writes the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/backend.h"
#include "console/term/charset.h"

namespace screen {

// How many colours the terminal has; none: attributes are shown as reverse
// video, bold and underline (mono_of).
enum class colours { none, c8, c16, c256 };

// The colours a terminal of this TERM and COLORTERM (nullptr: unset) has,
// by their names alone (none for the monochrome names, -mono and -m).
colours colours_for(const char* term, const char* colorterm);
// The colours to draw with: none where NO_COLOR is set and not empty, or
// where the terminal's terminfo entry gives it fewer than 8 (entry_colours:
// its `colors`, -1 when it gives none; nullopt: no entry known); otherwise
// as colours_for says.
colours colours_to_use(const char* term, const char* colorterm, const char* no_color,
                       std::optional<int> entry_colours);

// How an attribute is shown without colours. Its background alone decides,
// in four styles, so that the windows that meet on the program's screens
// (a window and the desktop or the window below it, the menu's bar and its
// items, the name field, the digit strip) always differ in reverse video or
// underline, which blank cells show too, and still differ, in reverse video
// or bold, where the terminal has no underline:
//   black, light grey  plain
//   blue, green        reverse
//   cyan, brown        bold, underlined
//   red, magenta       reverse, bold, underlined
// The foreground and the blink bit are not shown.
struct mono_style {
    bool reverse = false, bold = false, underline = false;
    bool operator==(const mono_style&) const = default;
};
mono_style mono_of(std::uint8_t attr, bool has_underline);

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
    bool underline = true;  // the terminal has underline (for colours::none)
};

// Appends the bytes that make the terminal show page and cursor; s becomes
// what it then shows. Appends nothing when it shows them already.
void draw(shown& s, con_page page, const con_cursor& cursor, const target& t, std::string& out);

// Appends these lines (code page 866, each character sent as t's glyph for
// it), shown from the top-left corner on a clear terminal in place of the
// page (the notice of a terminal too small for it); s is left unknown.
void draw_notice(shown& s, const std::vector<std::string>& lines, const target& t, std::string& out);

// The colour sequence for attribute attr (the blink bit never shows) after
// s.attr; empty when the terminal draws with that attribute already (or,
// without colours, with its style).
std::string colour(int from_attr, std::uint8_t attr, colours mode, bool underline = true);

}  // namespace screen
