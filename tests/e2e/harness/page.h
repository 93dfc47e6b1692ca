// SPDX-License-Identifier: MIT
// The expected picture of the 80x25 page (a screen of tests/support/screens.h)
// compared with a captured pane.
#pragma once

#include <cstdio>
#include <string>

#include "tests/e2e/harness/tmux.h"
#include "tests/support/screens.h"
#include "tests/support/utf8.h"

namespace e2e {

using page = screens::picture;

// The differences between the page and rows top.. of a captured screen (the
// first few, one a line); empty when every cell agrees in character and
// colours. The cursor is not looked at.
inline std::string differences(const page& want, const screen& s, int top = 0) {
    std::string out;
    int n = 0;
    if (s.cols < screens::kCols || s.rows < top + screens::kRows)
        return "the capture is smaller than the page\n";
    for (int y = 0; y < screens::kRows; ++y)
        for (int x = 0; x < screens::kCols; ++x) {
            const cell& c = s.at(x, top + y);
            int a = cga_attr(c);
            char32_t w = want.ch_at(x, y);
            std::string ch = support::utf8(w ? w : U' ');
            if (c.ch == ch && a == want.attr_at(x, y) && !c.blink && !c.reverse && !c.underline) continue;
            if (++n > 8) continue;
            char buf[160];
            std::snprintf(buf, sizeof buf, "(%d,%d): '%s' attr %02X, expected '%s' attr %02X\n", x, y,
                          c.ch.c_str(), a, ch.c_str(), want.attr_at(x, y));
            out += buf;
        }
    if (n > 8) out += "... " + std::to_string(n) + " cells differ\n";
    return out;
}

}  // namespace e2e
