// SPDX-License-Identifier: MIT
// The screen writer: what the terminal shows and a new page -> the bytes
// that bring the terminal up to the page. The expected bytes are written out
// from the VT/xterm sequences and the CGA colour numbers, not from the
// writer's own tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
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
    {"a change on a later row one column after the last cell drawn gets a position", c16, 0x07,
     {{3, 0, 'a', 0x07}, {4, 2, 'b', 0x07}}, {0, 0, false}, false, -1, -1, "\033[1;4Ha\033[3;5Hb"},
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

// The notice's code page 866 lines go out as the page's cells do: each
// character in the terminal's charset, from the line-drawing set where the
// glyph is one (switched back after it), placed again after a glyph that may
// not advance by one cell.
TEST(ScreenWriter, TheNoticeInEachCharset) {
    const std::string start = "\033[?25l\033[0m\033(B\033[H\033[2J";
    const std::vector<std::string> russian = {
        "\x92\xA5\xE0\xAC\xA8\xAD\xA0\xAB \xAC\xA0\xAB:",  // Терминал мал:
        "40x10"};
    struct notice_case {
        const char* codeset;
        std::vector<std::string> lines;
        std::string want;
    } cases[] = {
        {"UTF-8", russian, "\033[1;1HТерминал мал:\033[2;1H40x10"},
        {"KOI8-R", russian, "\033[1;1H\xF4\xC5\xD2\xCD\xC9\xCE\xC1\xCC \xCD\xC1\xCC:\033[2;1H40x10"},
        {"IBM866", russian, "\033[1;1H" + russian[0] + "\033[2;1H40x10"},
        {"ANSI_X3.4-1968",
         {"Terminal too small:", "", "x"},
         "\033[1;1HTerminal too small:\033[2;1H\033[3;1Hx"},
    };
    for (const notice_case& c : cases) {
        SCOPED_TRACE(c.codeset);
        charset::terminal_charset cs(c.codeset);
        screen::shown s = blank_terminal(0x07);
        std::string out;
        screen::draw_notice(s, c.lines, {c16, &cs.output()}, out);
        EXPECT_EQ(out, start + c.want);
        EXPECT_FALSE(s.valid);
        EXPECT_FALSE(s.cursor_visible);
    }
    const charset::output_table glyphs = test_glyphs();
    screen::shown s;
    std::string out;
    screen::draw_notice(s,
                        {"a\x01"
                         "b\xC4",
                         "c"},
                        {c16, &glyphs}, out);
    EXPECT_EQ(out, start + "\033[1;1Ha@\033[1;3Hb\033(0q\033[2;1H\033(Bc");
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

// ---- Replayed through a terminal ----------------------------------------------

// Glyphs a terminal can tell apart: every byte its own two-byte character
// (C4h + b / 40h, 80h + b % 40h), but C0h..DEh from the line-drawing set
// (60h + b - C0h there). The PC symbols 01h..1Fh advance the terminal's
// cursor by two cells, as a wide character may, so a writer that trusts its
// cursor after them draws the next cell in the wrong place.
charset::output_table replay_glyphs() {
    charset::output_table t{};
    for (int b = 0; b < 256; ++b) {
        charset::glyph& g = t[static_cast<std::size_t>(b)];
        if (b >= 0xC0 && b <= 0xDE) {
            g.s[0] = static_cast<char>(0x60 + b - 0xC0);
            g.len = 1;
            g.acs = true;
        } else {
            g.s[0] = static_cast<char>(0xC4 + b / 0x40);
            g.s[1] = static_cast<char>(0x80 + b % 0x40);
            g.len = 2;
            g.redo = b >= 0x01 && b < 0x20;
        }
    }
    return t;
}

// An xterm with auto-wrap off, reading what the writer sends: cursor
// positions, erasing the display, colours as each mode sends them, bold,
// underline and reverse video, the line-drawing set switched in and out, the
// cursor shown and hidden, and the glyphs of replay_glyphs. It starts as an
// unknown terminal does: garbage in every cell, some colour, the cursor
// anywhere.
class replay_terminal {
public:
    static constexpr int kGarbage = 0x1000, kBlank = 0x1001;  // never a page's byte
    static constexpr int kText = 0x2000;                      // + an ASCII byte of a notice

    explicit replay_terminal(std::mt19937& rng) {
        for (cell_state& c : cells_)
            c = {kGarbage, static_cast<int>(rng() % 128), static_cast<int>(rng() % 8)};
        fg_ = static_cast<int>(rng() % 16);
        bg_ = static_cast<int>(rng() % 8);
        bold_ = rng() % 2;
        underline_ = rng() % 2;
        reverse_ = rng() % 2;
        acs_ = rng() % 2;
        visible_ = rng() % 2;
        cx_ = static_cast<int>(rng() % CON_COLS);
        cy_ = static_cast<int>(rng() % CON_ROWS);
    }

    // Reads the bytes; "" or what it could not read.
    std::string feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            auto c = static_cast<std::uint8_t>(bytes[i]);
            std::string err;
            if (c == 0x1B) err = escape(bytes, i);
            else err = glyph(bytes, i);
            if (!err.empty()) return err + " at byte " + std::to_string(i);
        }
        return "";
    }

    // "" when the terminal shows page and cursor as the target has them
    // (without colours: each attribute's style), else the first differences.
    std::string differs(const std::uint8_t* page, const con_cursor& cur, const screen::target& t) const {
        std::string out;
        int diffs = 0;
        const bool mono = t.colour_mode == screen::colours::none;
        for (int n = 0; n < CON_CELLS; ++n) {
            int ch = page[2 * n], at = page[2 * n + 1] & 0x7F;
            int shown = mono ? cells_[n].style : cells_[n].attr;
            int want = mono ? style_bits(screen::mono_of(static_cast<std::uint8_t>(at), t.underline)) : at;
            if (cells_[n].ch == ch && shown == want) continue;
            if (++diffs <= 6)
                out += "(" + std::to_string(n % CON_COLS) + ", " + std::to_string(n / CON_COLS) + ") shows " +
                       hex(cells_[n].ch) + "/" + hex(shown) + ", not " + hex(ch) + "/" + hex(want) + "; ";
        }
        if (diffs > 6) out += std::to_string(diffs) + " cells in all; ";
        if (visible_ != cur.visible) out += visible_ ? "the cursor shows; " : "the cursor is hidden; ";
        else if (cur.visible && (cx_ != cur.x || cy_ != cur.y))
            out += "the cursor at (" + std::to_string(cx_) + ", " + std::to_string(cy_) + "), not (" +
                   std::to_string(cur.x) + ", " + std::to_string(cur.y) + "); ";
        return out;
    }

private:
    struct cell_state {
        int ch, attr;  // attr -1: the terminal's default colours
        int style;     // 1 reverse, 2 bold, 4 underline
    };

    static int style_bits(const screen::mono_style& m) {
        return (m.reverse ? 1 : 0) | (m.bold ? 2 : 0) | (m.underline ? 4 : 0);
    }
    int style() const { return (reverse_ ? 1 : 0) | (bold_ ? 2 : 0) | (underline_ ? 4 : 0); }

    static std::string hex(int v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02X", v);
        return buf;
    }

    std::string escape(const std::string& b, std::size_t& i) {
        if (i + 1 >= b.size()) return "Esc at the end";
        char kind = b[i + 1];
        if (kind == '(') {
            if (i + 2 >= b.size() || (b[i + 2] != '0' && b[i + 2] != 'B'))
                return "a character set other than 0 or B";
            acs_ = b[i + 2] == '0';
            i += 3;
            return "";
        }
        if (kind != '[') return "Esc followed by " + hex(static_cast<std::uint8_t>(kind));
        std::size_t j = i + 2;
        bool private_mode = j < b.size() && b[j] == '?';
        if (private_mode) ++j;
        std::vector<int> params{0};
        bool given = false;
        for (; j < b.size() && (std::isdigit(static_cast<unsigned char>(b[j])) || b[j] == ';'); ++j) {
            if (b[j] == ';') params.push_back(0);
            else params.back() = params.back() * 10 + (b[j] - '0');
            given = true;
        }
        if (j >= b.size()) return "a control sequence cut short";
        char final = b[j];
        i = j + 1;
        if (private_mode) {
            if (params != std::vector<int>{25} || (final != 'h' && final != 'l')) return "an unknown mode";
            visible_ = final == 'h';
            return "";
        }
        switch (final) {
        case 'H':
            if (!given) params = {1, 1};
            if (params.size() != 2 || params[0] < 1 || params[0] > CON_ROWS || params[1] < 1 ||
                params[1] > CON_COLS)
                return "a cursor position off the page";
            cy_ = params[0] - 1;
            cx_ = params[1] - 1;
            return "";
        case 'J':
            if (params != std::vector<int>{2}) return "an erase other than the whole display";
            for (cell_state& c : cells_) c = {kBlank, attr(), style()};
            return "";
        case 'm': return colours(params);
        default: return std::string("the control sequence ending in ") + final;
        }
    }

    std::string colours(const std::vector<int>& p) {
        // ANSI colour number -> CGA colour number.
        static constexpr int kCga[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        // The xterm-256 entries the writer takes for the 16 CGA colours.
        static constexpr int k256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                         240, 63, 83, 87, 203, 207, 227, 231};
        auto from256 = [](int v) {
            for (int n = 0; n < 16; ++n)
                if (k256[n] == v) return n;
            return -2;
        };
        for (std::size_t k = 0; k < p.size(); ++k) {
            int v = p[k];
            if (v == 0) {
                fg_ = bg_ = -1;
                bold_ = underline_ = reverse_ = false;
            } else if (v == 1) {
                bold_ = true;
            } else if (v == 4) {
                underline_ = true;
            } else if (v == 7) {
                reverse_ = true;
            } else if (v >= 30 && v <= 37) {
                fg_ = kCga[v - 30];
            } else if (v >= 90 && v <= 97) {
                fg_ = 8 + kCga[v - 90];
            } else if (v >= 40 && v <= 47) {
                bg_ = kCga[v - 40];
            } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                int n = from256(p[k + 2]);
                if (n < 0 || (v == 48 && n >= 8)) return "an xterm-256 colour not of the CGA palette";
                (v == 38 ? fg_ : bg_) = n;
                k += 2;
            } else {
                return "the colour parameter " + std::to_string(v);
            }
        }
        return "";
    }

    int attr() const {
        if (fg_ < 0 || bg_ < 0) return -1;
        return (bold_ ? fg_ | 8 : fg_) | bg_ << 4;
    }

    std::string glyph(const std::string& b, std::size_t& i) {
        auto c = static_cast<std::uint8_t>(b[i]);
        int ch, advance = 1;
        if (acs_) {
            if (c < 0x60 || c > 0x7E) return "a byte " + hex(c) + " not of the line-drawing glyphs";
            ch = 0xC0 + c - 0x60;
            i += 1;
        } else if (c >= 0x20 && c < 0x7F) {
            ch = kText + c;
            i += 1;
        } else if (c >= 0xC4 && c <= 0xC7 && i + 1 < b.size() && (b[i + 1] & 0xC0) == 0x80) {
            ch = (c - 0xC4) * 0x40 + (static_cast<std::uint8_t>(b[i + 1]) - 0x80);
            if (ch >= 0xC0 && ch <= 0xDE) return "a line-drawing glyph sent outside the line-drawing set";
            if (ch >= 0x01 && ch < 0x20) advance = 2;
            i += 2;
        } else {
            return "the byte " + hex(c);
        }
        cells_[cy_ * CON_COLS + cx_] = {ch, attr(), style()};
        cx_ = std::min(cx_ + advance, CON_COLS - 1);  // auto-wrap off: the last column holds it
        return "";
    }

    cell_state cells_[CON_CELLS];
    int fg_, bg_;  // CGA colours, -1: the default
    bool bold_, underline_, reverse_, acs_, visible_;
    int cx_, cy_;
};

// Changes some cells of the page, the way screens change: a few cells here
// and there, a window's rectangle, a run along a row, or many at random;
// characters of every kind, attributes from a few (the blink bit among them).
void change_page(std::uint8_t* page, std::mt19937& rng) {
    const std::uint8_t attrs[] = {0x07, 0x1E, 0x9E, 0x4F, 0x71, 0x0A, static_cast<std::uint8_t>(rng())};
    auto set = [&](int x, int y) {
        page[(y * CON_COLS + x) * 2] = static_cast<std::uint8_t>(rng());
        page[(y * CON_COLS + x) * 2 + 1] = attrs[rng() % std::size(attrs)];
    };
    auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    switch (rng() % 5) {
    case 0:
        for (int k = any(8) + 1; k > 0; --k) set(any(CON_COLS), any(CON_ROWS));
        break;
    case 1: {
        int x0 = any(CON_COLS), y0 = any(CON_ROWS);
        int x1 = std::min(CON_COLS - 1, x0 + any(30)), y1 = std::min(CON_ROWS - 1, y0 + any(10));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) set(x, y);
        break;
    }
    case 2: {
        int x0 = any(CON_COLS), y = any(CON_ROWS);
        for (int x = x0; x < std::min(CON_COLS, x0 + any(20) + 1); ++x) set(x, y);
        break;
    }
    case 3: {
        const int one_in[] = {200, 40, 3};
        int n = one_in[rng() % 3];
        for (int y = 0; y < CON_ROWS; ++y)
            for (int x = 0; x < CON_COLS; ++x)
                if (any(n) == 0) set(x, y);
        break;
    }
    default: break;  // only the cursor
    }
}

// For random pairs of pages in every colour mode (and without colours, with
// and without underline), the bytes from one to the next, replayed through a
// terminal, give the new page and cursor; now and then a notice in between,
// after which everything is drawn anew.
TEST(ScreenWriter, ReplayedBytesGiveTheNewPage) {
    const charset::output_table glyphs = replay_glyphs();
    const screen::target targets[] = {
        {c8, &glyphs},         {c16, &glyphs},         {screen::colours::c256, &glyphs},
        {mono, &glyphs, true}, {mono, &glyphs, false},
    };
    std::mt19937 rng(20261224);
    for (int run = 0; run < 300; ++run) {
        const screen::target& t = targets[run % std::size(targets)];
        replay_terminal term(rng);
        screen::shown s;
        std::uint8_t page[CON_PAGE_BYTES];
        for (auto& b : page) b = static_cast<std::uint8_t>(rng());
        for (int step = 0; step < 25; ++step) {
            SCOPED_TRACE("run " + std::to_string(run) + ", step " + std::to_string(step));
            std::string out;
            if (rng() % 20 == 0) {
                screen::draw_notice(s, {"Terminal too small", "80x25"}, t, out);
                ASSERT_EQ(term.feed(out), "");
                continue;
            }
            change_page(page, rng);
            con_cursor cur{static_cast<int>(rng() % CON_COLS), static_cast<int>(rng() % CON_ROWS),
                           rng() % 3 != 0};
            screen::draw(s, con_page(page), cur, t, out);
            ASSERT_EQ(term.feed(out), "");
            ASSERT_EQ(term.differs(page, cur, t), "");
        }
    }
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
