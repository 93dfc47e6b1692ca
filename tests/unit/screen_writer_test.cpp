// SPDX-License-Identifier: MIT
// The screen writer: what the terminal shows and a new page -> the bytes
// that bring the terminal up to the page. The expected bytes are written out
// from the VT/xterm sequences and the CGA colour numbers, not from the
// writer's own tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/term/screen_writer.h"

namespace {

struct cell {
    int x, y;
    std::uint8_t ch, attr;
};

// Every byte as itself, but 0xC4 (a horizontal line) from the terminal's
// line-drawing set and 0x01 (a PC symbol) as a character that may not
// advance by exactly one cell.
charset::output_table test_glyphs() {
    charset::output_table t{};
    for (int b = 0; b < 256; ++b) {
        t[static_cast<std::size_t>(b)].s[0] = static_cast<char>(b);
        t[static_cast<std::size_t>(b)].len = 1;
    }
    t[0xC4].s[0] = 'q';
    t[0xC4].acs = true;
    t[0x01].s[0] = '@';
    t[0x01].redo = true;
    return t;
}

// A terminal known to show grey blanks, the cursor hidden at an unknown
// place, drawing with attribute attr.
screen::shown blank_terminal(int attr) {
    screen::shown s;
    s.valid = true;
    for (int n = 0; n < CON_CELLS; ++n) {
        s.page[2 * n] = ' ';
        s.page[2 * n + 1] = 0x07;
    }
    s.cursor_visible = false;
    s.attr = attr;
    return s;
}

struct writer_case {
    const char* what;
    screen::colours mode;
    int attr_before;          // the attribute the terminal draws with
    std::vector<cell> cells;  // cells of the new page that differ from blanks
    con_cursor cursor;
    bool cursor_was_visible;
    int cx_before, cy_before;
    std::string want;
};

const screen::colours c8 = screen::colours::c8, c16 = screen::colours::c16, mono = screen::colours::none;

// clang-format off
const writer_case kCases[] = {
    {"one changed cell: its position, colour and glyph", c16, 0x07, {{10, 5, 'X', 0x1E}},
     {0, 0, false}, false, -1, -1, "\033[6;11H\033[0;93;44mX"},
    {"an unchanged colour sends no colour sequence", c16, 0x1E, {{10, 5, 'X', 0x1E}},
     {0, 0, false}, false, -1, -1, "\033[6;11HX"},
    {"the blink bit is not a colour of its own", c16, 0x1E, {{10, 5, 'X', 0x9E}},
     {0, 0, false}, false, -1, -1, "\033[6;11HX"},
    {"neighbours on a row go without a second position", c16, 0x07,
     {{3, 0, 'a', 0x07}, {4, 0, 'b', 0x07}}, {0, 0, false}, false, -1, -1, "\033[1;4Hab"},
    {"the bottom-right cell", c16, 0x07, {{79, 24, 'z', 0x07}}, {0, 0, false}, false, -1, -1,
     "\033[25;80Hz"},
    {"after the last column the next row gets a position of its own", c16, 0x07,
     {{79, 23, 'a', 0x07}, {0, 24, 'b', 0x07}}, {0, 0, false}, false, -1, -1,
     "\033[24;80Ha\033[25;1Hb"},
    {"a glyph that may not advance by one cell: the next gets a position", c16, 0x07,
     {{3, 0, 0x01, 0x07}, {4, 0, 'b', 0x07}}, {0, 0, false}, false, -1, -1,
     "\033[1;4H@\033[1;5Hb"},
    // 16 colours: CGA red 4 is ANSI 1, blue 1 is 4, brown 6 is 3, cyan 3 is 6.
    {"16 colours: red", c16, 0x07, {{0, 0, 'r', 0x04}}, {0, 0, false}, false, -1, -1,
     "\033[1;1H\033[0;31;40mr"},
    {"16 colours: blue", c16, 0x07, {{0, 0, 'b', 0x01}}, {0, 0, false}, false, -1, -1,
     "\033[1;1H\033[0;34;40mb"},
    {"16 colours: brown", c16, 0x07, {{0, 0, 'n', 0x06}}, {0, 0, false}, false, -1, -1,
     "\033[1;1H\033[0;33;40mn"},
    {"16 colours: cyan", c16, 0x07, {{0, 0, 'c', 0x03}}, {0, 0, false}, false, -1, -1,
     "\033[1;1H\033[0;36;40mc"},
    {"16 colours: light red on a red background", c16, 0x07, {{0, 0, 'l', 0x4C}}, {0, 0, false},
     false, -1, -1, "\033[1;1H\033[0;91;41ml"},
    {"16 colours: light blue on brown", c16, 0x07, {{0, 0, 'l', 0x69}}, {0, 0, false}, false, -1,
     -1, "\033[1;1H\033[0;94;43ml"},
    {"16 colours: white on cyan", c16, 0x07, {{0, 0, 'w', 0x3F}}, {0, 0, false}, false, -1, -1,
     "\033[1;1H\033[0;97;46mw"},
    // 8 colours: the bright half is the normal colour in bold.
    {"8 colours: yellow is bold brown", c8, 0x07, {{0, 0, 'y', 0x0E}}, {0, 0, false}, false, -1,
     -1, "\033[1;1H\033[0;1;33;40my"},
    {"8 colours: brown is not bold", c8, 0x07, {{0, 0, 'n', 0x06}}, {0, 0, false}, false, -1, -1,
     "\033[1;1H\033[0;33;40mn"},
    {"8 colours: light cyan on blue", c8, 0x07, {{0, 0, 'c', 0x1B}}, {0, 0, false}, false, -1, -1,
     "\033[1;1H\033[0;1;36;44mc"},
    // No colours: reverse video (7), bold (1) and underline (4) by the background.
    {"no colours: the main window's light green on blue in reverse", mono, 0x07, {{0, 0, 'g', 0x1A}},
     {0, 0, false}, false, -1, -1, "\033[1;1H\033[0;7mg"},
    {"no colours: white on red in reverse, bold and underlined", mono, 0x07, {{0, 0, 'w', 0x4F}},
     {0, 0, false}, false, -1, -1, "\033[1;1H\033[0;1;4;7mw"},
    {"no colours: black on cyan bold and underlined", mono, 0x07, {{0, 0, 'c', 0x30}},
     {0, 0, false}, false, -1, -1, "\033[1;1H\033[0;1;4mc"},
    {"no colours: yellow on black plain", mono, 0x4F, {{0, 0, 'y', 0x0E}}, {0, 0, false}, false, -1,
     -1, "\033[1;1H\033[0my"},
    {"no colours: the desktop's blue on grey plain", mono, 0x1A, {{0, 0, 'd', 0x71}}, {0, 0, false},
     false, -1, -1, "\033[1;1H\033[0md"},
    {"no colours: another colour in the same style sends no sequence", mono, 0x1A,
     {{0, 0, 'h', 0x16}}, {0, 0, false}, false, -1, -1, "\033[1;1Hh"},
    {"the line-drawing set switched in and out once for a run of lines", c16, 0x07,
     {{0, 0, 0xC4, 0x07}, {1, 0, 0xC4, 0x07}, {2, 0, 'x', 0x07}}, {0, 0, false}, false, -1, -1,
     "\033[1;1H\033(0qq\033(Bx"},
    {"the line-drawing set switched out at the end", c16, 0x07, {{5, 2, 0xC4, 0x07}},
     {0, 0, false}, false, -1, -1, "\033[3;6H\033(0q\033(B"},
    {"nothing changed: nothing sent", c16, 0x07, {}, {0, 0, false}, false, -1, -1, ""},
    {"only the cursor moves: a position alone", c16, 0x07, {}, {7, 3, true}, true, 0, 0,
     "\033[4;8H"},
    {"the cursor hidden while cells are drawn, then shown at its place", c16, 0x07,
     {{1, 1, 'a', 0x07}}, {7, 3, true}, true, 7, 3, "\033[?25l\033[2;2Ha\033[4;8H\033[?25h"},
    {"the cursor hidden", c16, 0x07, {}, {7, 3, false}, true, 7, 3, "\033[?25l"},
};
// clang-format on

TEST(ScreenWriter, BytesForEachChange) {
    const charset::output_table glyphs = test_glyphs();
    for (const writer_case& c : kCases) {
        SCOPED_TRACE(c.what);
        screen::shown s = blank_terminal(c.attr_before);
        s.cursor_visible = c.cursor_was_visible;
        s.cx = c.cx_before;
        s.cy = c.cy_before;
        screen::shown blank = s;
        std::uint8_t page[CON_PAGE_BYTES];
        std::memcpy(page, blank.page, sizeof page);
        for (const cell& e : c.cells) {
            page[(e.y * CON_COLS + e.x) * 2] = e.ch;
            page[(e.y * CON_COLS + e.x) * 2 + 1] = e.attr;
        }
        std::string out;
        screen::draw(s, con_page(page), c.cursor, {c.mode, &glyphs}, out);
        EXPECT_EQ(out, c.want);
        EXPECT_EQ(std::memcmp(s.page, page, sizeof page), 0) << "what it shows now";
        // A second time: the terminal shows it all already.
        std::string again;
        screen::draw(s, con_page(page), c.cursor, {c.mode, &glyphs}, again);
        EXPECT_EQ(again, "");
    }
}

// One row of a page in the character set of each locale: capitals from
// 80h..9Fh (А, Я), box corners and a line, the three shades, 00h, and PC
// symbols of 01h..1Fh (☺, ▼). The bytes are the charsets' own, written out.
TEST(ScreenWriter, TheSamePageInEachCharset) {
    const std::uint8_t row[] = {0x80, 0x9F, 0xDA, 0xC4, 0xBF, 0xB0, 0xB1, 0xB2, 0x00, 0x01, 0x1F};
    struct charset_case {
        const char* codeset;
        std::string want;
    } cases[] = {
        {"UTF-8", "\033[1;1HАЯ┌─┐░▒▓ ☺\033[1;11H▼"},  // ☺ may be drawn wide: placed again after
        {"IBM866", "\033[1;1H\x80\x9F\xDA\xC4\xBF\xB0\xB1\xB2 ov"},
        {"KOI8-R", "\033[1;1H\xE1\xF1\x82\x80\x83\x90\x91\x92 ov"},
        {"CP1251", "\033[1;1H\xC0\xDF\033(0lqk\033(B:\033(0a\033(B# ov"},
        {"ANSI_X3.4-1968", "\033[1;1HAA\033(0lqk\033(B:\033(0a\033(B# ov"},
    };
    for (const charset_case& c : cases) {
        SCOPED_TRACE(c.codeset);
        charset::terminal_charset cs(c.codeset);
        screen::shown s = blank_terminal(0x07);
        for (std::size_t x = 0; x < sizeof row; ++x) s.page[2 * x] = 'x';  // every cell changes
        std::uint8_t page[CON_PAGE_BYTES];
        std::memcpy(page, s.page, sizeof page);
        for (std::size_t x = 0; x < sizeof row; ++x) page[2 * x] = row[x];
        std::string out;
        screen::draw(s, con_page(page), {0, 0, false}, {c16, &cs.output()}, out);
        EXPECT_EQ(out, c.want);
    }
}

TEST(ScreenWriter, AnUnknownTerminalIsClearedAndDrawnWhole) {
    const charset::output_table glyphs = test_glyphs();
    std::uint8_t page[CON_PAGE_BYTES];
    for (int n = 0; n < CON_CELLS; ++n) {
        page[2 * n] = 'a';
        page[2 * n + 1] = 0x07;
    }
    screen::shown s;  // nothing known
    std::string out;
    screen::draw(s, con_page(page), {0, 0, false}, {c16, &glyphs}, out);
    const std::string start = "\033[0m\033(B\033[H\033[2J\033[?25l\033[1;1H\033[0;37;40m";
    ASSERT_EQ(out.compare(0, start.size(), start), 0) << out.substr(0, 60);
    // Each row: its position (none for the first), then 80 letters.
    std::string rest = out.substr(start.size());
    std::string want = std::string(80, 'a');
    for (int y = 2; y <= 25; ++y) want += "\033[" + std::to_string(y) + ";1H" + std::string(80, 'a');
    EXPECT_EQ(rest, want);
}

// Without colours, every two attributes that meet on the program's screens
// stay apart: in reverse video or underline, which blank cells show too; on
// a terminal without underline still in reverse video or bold (the frames
// and texts show bold).
TEST(ScreenWriter, WithoutColoursTheWindowsThatMeetStayApart) {
    struct pair_case {
        const char* what;
        std::uint8_t a, b;
    };
    // clang-format off
    const pair_case pairs[] = {
        {"the menu's bar and its other item",      0x16, 0x30},
        {"the welcome window and the desktop",     0x4E, 0x71},
        {"the main window and the desktop",        0x1A, 0x71},
        {"the file-name window and the main one",  0x0E, 0x1A},
        {"the name field and its window",          0x4F, 0x0E},
        {"the digit strip and the main window",    0x0C, 0x1A},
        {"the size note and the main window",      0x0E, 0x1A},
        {"the progress window and the main one",   0x4F, 0x1A},
        {"the progress window and the size note",  0x4F, 0x0E},
        {"the menu and the progress window",       0x30, 0x4F},
        {"the menu and the size note",             0x30, 0x0E},
        {"the farewell window and the grey screen", 0x42, 0x07},
    };
    // clang-format on
    for (const pair_case& p : pairs) {
        SCOPED_TRACE(p.what);
        screen::mono_style a = screen::mono_of(p.a, true), b = screen::mono_of(p.b, true);
        EXPECT_TRUE(a.reverse != b.reverse || a.underline != b.underline);
        a = screen::mono_of(p.a, false);
        b = screen::mono_of(p.b, false);
        EXPECT_FALSE(a.underline || b.underline);
        EXPECT_TRUE(a.reverse != b.reverse || a.bold != b.bold);
        // And the bytes for them differ.
        EXPECT_NE(screen::colour(-1, p.a, mono, false), screen::colour(-1, p.b, mono, false));
    }
    // Where there is no underline it is never sent.
    EXPECT_EQ(screen::colour(-1, 0x4F, mono, false), "\033[0;1;7m");
}

TEST(ScreenWriter, NoColoursWithNoColorOrAMonochromeEntry) {
    struct mode_case {
        const char* what;
        const char* term;
        const char* no_color;
        std::optional<int> entry_colours;
        screen::colours want;
    };
    const mode_case cases[] = {
        {"xterm-mono: an entry without colours", "xterm-mono", nullptr, -1, mono},
        {"vt100", "vt100", nullptr, -1, mono},
        {"an entry with two colours", "gub-two", nullptr, 2, mono},
        {"xterm: an entry with eight, sixteen by its name", "xterm", nullptr, 8, c16},
        {"linux: eight", "linux", nullptr, 8, c8},
        {"NO_COLOR set", "xterm-256color", "1", 256, mono},
        {"NO_COLOR set on a terminal without an entry", "xterm", "yes", std::nullopt, mono},
        {"NO_COLOR empty is not set", "xterm-256color", "", 256, screen::colours::c256},
        {"no entry known: by the name", "xterm-mono", nullptr, std::nullopt, mono},
        {"no entry known: by the name, colours", "xterm", nullptr, std::nullopt, c16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(screen::colours_to_use(c.term, nullptr, c.no_color, c.entry_colours), c.want);
    }
}

TEST(ScreenWriter, ColoursFromTheTerminalsName) {
    struct name_case {
        const char* term;
        const char* colorterm;
        screen::colours want;
    };
    const name_case cases[] = {
        {"xterm", nullptr, c16},
        {"tmux", nullptr, c16},
        {"xterm-256color", nullptr, screen::colours::c256},
        {"xterm", "truecolor", screen::colours::c256},
        {"linux", nullptr, c8},
        {"screen", nullptr, c8},
        {"vt100", nullptr, c8},
        {"xterm-mono", nullptr, mono},
        {"vt220-m", nullptr, mono},
        {"xterm-mouse", nullptr, c16},
        {nullptr, nullptr, c16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term ? c.term : "(unset)");
        EXPECT_EQ(screen::colours_for(c.term, c.colorterm), c.want);
    }
}

}  // namespace
