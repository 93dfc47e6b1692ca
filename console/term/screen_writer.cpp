// SPDX-License-Identifier: MIT
#include "console/term/screen_writer.h"

#include <cstdio>
#include <cstring>

namespace screen {

namespace {

// Nearest fixed xterm-256 entries to the CGA palette.
constexpr int kCga256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// CGA colour number -> ANSI colour number (red and blue swap places).
int ansi(int cga) { return (cga & 8) | ((cga & 1) << 2) | (cga & 2) | ((cga & 4) >> 2); }

// Page coordinates count from 0 and the terminal's from 1, so row 0, column 0 becomes ESC[1;1H.
// snprintf returns the untruncated length, so buf must hold the longest sequence.
void put_cup(int row, int col, std::string& out) {
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "\033[%d;%dH", row + 1, col + 1);
    out.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

// The first test that matches decides, so their order matters: screen-256color gives c256 because
// "256col" is looked for before the prefix "screen", and a monochrome name wins even over
// COLORTERM=truecolor.
colours colours_for(const char* term, const char* colorterm) {
    std::string name = term ? term : "";
    std::string cterm = colorterm ? colorterm : "";
    // terminfo's names for an entry's monochrome mode.
    auto ends_with = [&](const char* tail) {
        // The strict comparison also keeps name.size() - n from wrapping round on a short name.
        std::size_t n = std::strlen(tail);
        return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
    };
    if (ends_with("-mono") || ends_with("-m")) return colours::none;
    if (cterm == "truecolor" || cterm == "24bit") return colours::c256;
    if (name.find("256col") != std::string::npos || name.find("direct") != std::string::npos)
        return colours::c256;
    for (const char* modern :
         {"xterm-kitty", "alacritty", "foot", "wezterm", "xterm-ghostty", "contour", "iterm2"})
        if (name == modern) return colours::c256;
    // Compared as prefixes, so vt100 and vt220 both match "vt". An unset TERM is an empty name,
    // which matches none of them and ends as c16.
    for (const char* eight : {"screen", "linux", "vt", "ansi", "cons", "dumb", "sun", "pcansi"})
        if (name.compare(0, std::strlen(eight), eight) == 0) return colours::c8;
    return colours::c16;  // xterm, rxvt, tmux, putty and the like
}

colours colours_to_use(const char* term, const char* colorterm, const char* no_color,
                       std::optional<int> entry_colours) {
    if (no_color && *no_color) return colours::none;
    if (entry_colours && *entry_colours < 8) return colours::none;
    return colours_for(term, colorterm);
}

mono_style mono_of(std::uint8_t attr, bool has_underline) {
    // By background: 0 plain, 1 reverse, 2 bold + underline, 3 all three.
    // clang-format off
    //                          black blue green cyan red magenta brown grey
    constexpr int kStyle[8] = {0,    1,   1,    2,   3,  3,      2,    0};
    // clang-format on
    int k = kStyle[(attr >> 4) & 0x07];
    // Bit 0 of k is reverse, bit 1 bold with underline. Without underline, style 2 is bold alone
    // and style 3 reverse and bold, so the four stay distinct.
    return {(k & 1) != 0, (k & 2) != 0, (k & 2) != 0 && has_underline};
}

// A negative from means unknown and forces a complete sequence. Otherwise from must come with its
// blink bit cleared, as draw() stores it, or it could never equal the masked attr.
std::string colour(int from, std::uint8_t attr, colours mode, bool underline) {
    attr &= 0x7F;  // the blink bit is never shown
    if (from == attr) return {};
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    char buf[64];
    int n = 0;
    switch (mode) {
    case colours::none: {
        mono_style m = mono_of(attr, underline);
        // The sign is tested first because -1 cast to a byte is FFh, whose grey background counts
        // as plain: an unknown state would pass for a plain one and nothing would be sent.
        if (from >= 0 && mono_of(static_cast<std::uint8_t>(from), underline) == m) return {};
        n = std::snprintf(buf, sizeof buf, "\033[0%s%s%sm", m.bold ? ";1" : "", m.underline ? ";4" : "",
                          m.reverse ? ";7" : "");
        break;
    }
    case colours::c256:
        // Separate sequences: some terminals choke on combined ones.
        if (from < 0) n += std::snprintf(buf + n, sizeof buf - n, "\033[0m");
        // Only the half that changed is sent: from 1Fh to 1Eh the background stays and the result
        // is ESC[38;5;227m.
        if (from < 0 || (from & 0x0F) != fg)
            n += std::snprintf(buf + n, sizeof buf - n, "\033[38;5;%dm", kCga256[fg]);
        if (from < 0 || ((from >> 4) & 0x07) != bg)
            n += std::snprintf(buf + n, sizeof buf - n, "\033[48;5;%dm", kCga256[bg]);
        break;
    case colours::c16: {
        int f = ansi(fg);
        // Attribute 1Fh, white on blue, gives f = 15 and ansi(1) = 4, hence ESC[0;97;44m.
        n = std::snprintf(buf, sizeof buf, "\033[0;%d;%dm", f < 8 ? 30 + f : 90 + f - 8, 40 + ansi(bg));
        break;
    }
    case colours::c8: {
        int f = ansi(fg);
        // Bright foregrounds are made with bold here: 1Fh gives ESC[0;1;37;44m. The leading 0
        // drops the bold of an earlier bright colour.
        n = std::snprintf(buf, sizeof buf, "\033[0;%s%d;%dm", f >= 8 ? "1;" : "", 30 + (f & 7),
                          40 + ansi(bg));
        break;
    }
    }
    return std::string(buf, static_cast<std::size_t>(n));
}

void draw_notice(shown& s, const std::vector<std::string>& lines, const target& t, std::string& out) {
    out += "\033[?25l\033[0m\033(B\033[H\033[2J";
    bool acs = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int y = static_cast<int>(i);
        put_cup(y, 0, out);
        bool placed = true;
        for (std::size_t x = 0; x < lines[i].size(); ++x) {
            const charset::glyph& g = (*t.glyphs)[static_cast<std::uint8_t>(lines[i][x])];
            // After a redo glyph the column is not relied on; the move is put off until another
            // character follows on the line.
            if (!placed) put_cup(y, static_cast<int>(x), out);
            if (g.acs != acs) {
                out += g.acs ? "\033(0" : "\033(B";
                acs = g.acs;
            }
            out.append(g.s, g.len);
            placed = !g.redo;
        }
    }
    if (acs) out += "\033(B";
    // With valid false the next draw() clears the notice and repaints every cell. The cursor is
    // recorded as hidden, as the first sequence above left it, so that draw() knows to show it
    // again.
    s = shown{};
    s.cursor_visible = false;
}

void draw(shown& s, con_page page, const con_cursor& cur, const target& t, std::string& out) {
    bool vis = cur.visible;
    bool full = !s.valid;
    // The position of a hidden cursor does not count as a difference.
    if (!full && vis == s.cursor_visible && (!vis || (cur.x == s.cx && cur.y == s.cy)) &&
        std::memcmp(s.page, page.data(), sizeof s.page) == 0)
        return;

    if (full) {
        out += "\033[0m\033(B\033[H\033[2J";
        // Matches no attribute, so the first cell sends its colours in full.
        s.attr = -1;
        s.acs = false;
    }
    bool hidden = !s.cursor_visible;
    int tx = s.cx, ty = s.cy;
    bool drew = false;
    for (int y = 0; y < CON_ROWS; ++y) {
        for (int x = 0; x < CON_COLS; ++x) {
            int i = (y * CON_COLS + x) * 2;
            std::uint8_t ch = page[i], at = page[i + 1];
            if (!full && s.page[i] == ch && s.page[i + 1] == at) continue;
            if (!hidden) {
                out += "\033[?25l";
                hidden = true;
            }
            // A run of changed neighbours needs one move, since tx follows the cursor. The -1 set
            // after a redo glyph or the last column equals no cell and forces a move.
            if (tx != x || ty != y) put_cup(y, x, out);
            out += colour(s.attr, at, t.colour_mode, t.underline);
            s.attr = at & 0x7F;
            const charset::glyph& g = (*t.glyphs)[ch];
            if (g.acs != s.acs) {
                out += g.acs ? "\033(0" : "\033(B";
                s.acs = g.acs;
            }
            out.append(g.s, g.len);
            // The raw attribute is kept, blink bit included, so that the comparison with the next
            // page is exact; s.attr holds the masked one.
            s.page[i] = ch;
            s.page[i + 1] = at;
            drew = true;
            // With auto-wrap off the cursor stays on the last column.
            if (g.redo || x == CON_COLS - 1) tx = ty = -1;
            else {
                tx = x + 1;
                ty = y;
            }
        }
    }
    // The line-drawing set is never left switched in between two calls.
    if (s.acs) {
        out += "\033(B";
        s.acs = false;
    }
    s.valid = true;
    if (vis) {
        // When nothing was drawn, tx and ty are still the old position, so a mere cursor move
        // sends just this sequence.
        if (drew || tx != cur.x || ty != cur.y || !s.cursor_visible) put_cup(cur.y, cur.x, out);
        // Shown only after the move, so the cursor does not appear at the last cell drawn.
        if (hidden) out += "\033[?25h";
        s.cx = cur.x;
        s.cy = cur.y;
    } else {
        if (!hidden) out += "\033[?25l";
        // May be -1, in which case the next cell drawn starts with a move.
        s.cx = tx;
        s.cy = ty;
    }
    s.cursor_visible = vis;
}

}  // namespace screen
