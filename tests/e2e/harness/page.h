// The expected picture of the 80x25 page, built cell by cell in a test and
// compared with a captured pane.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/harness/tmux.h"
#include "tests/support/utf8.h"

namespace e2e {

class page {
public:
    static constexpr int cols = 80, rows = 25;

    page(const std::string& ch, int attr) : ch_(cols * rows, ch), attr_(cols * rows, attr) {}

    // Text from (x, y) along the row, each character in attr.
    void text(int x, int y, const std::string& utf8, int attr) {
        for (const auto& c : support::utf8_chars(utf8)) {
            if (x >= cols) break;
            set(x++, y, c, attr);
        }
    }
    void fill(int x0, int y0, int x1, int y1, const std::string& ch, int attr) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) set(x, y, ch, attr);
    }
    // A single-line frame on the rectangle's edge.
    void frame(int x0, int y0, int x1, int y1, int attr) {
        for (int x = x0 + 1; x < x1; ++x) {
            set(x, y0, "─", attr);
            set(x, y1, "─", attr);
        }
        for (int y = y0 + 1; y < y1; ++y) {
            set(x0, y, "│", attr);
            set(x1, y, "│", attr);
        }
        set(x0, y0, "┌", attr);
        set(x1, y0, "┐", attr);
        set(x0, y1, "└", attr);
        set(x1, y1, "┘", attr);
    }
    void set(int x, int y, const std::string& ch, int attr) {
        ch_[static_cast<std::size_t>(y * cols + x)] = ch;
        attr_[static_cast<std::size_t>(y * cols + x)] = attr;
    }
    const std::string& ch(int x, int y) const { return ch_[static_cast<std::size_t>(y * cols + x)]; }
    int attr(int x, int y) const { return attr_[static_cast<std::size_t>(y * cols + x)]; }

    // The differences between the page and rows top.. of a captured screen
    // (the first few, one a line); empty when every cell agrees in
    // character and colours.
    std::string compare(const screen& s, int top = 0) const {
        std::string out;
        int n = 0;
        if (s.cols < cols || s.rows < top + rows) return "the capture is smaller than the page\n";
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                const cell& c = s.at(x, top + y);
                int a = cga_attr(c);
                if (c.ch == ch(x, y) && a == attr(x, y) && !c.blink && !c.reverse) continue;
                if (++n > 8) continue;
                char buf[160];
                std::snprintf(buf, sizeof buf, "(%d,%d): '%s' attr %02X, expected '%s' attr %02X\n", x, y,
                              c.ch.c_str(), a, ch(x, y).c_str(), attr(x, y));
                out += buf;
            }
        if (n > 8) out += "... " + std::to_string(n) + " cells differ\n";
        return out;
    }

private:
    std::vector<std::string> ch_;
    std::vector<int> attr_;
};

}  // namespace e2e
