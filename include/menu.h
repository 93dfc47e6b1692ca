// SPDX-License-Identifier: MIT
// A framed pick list that sizes itself to its items; the user moves a
// highlight bar with the arrow keys or Space and picks with Enter, or with
// the mouse: a click on an item moves the bar there, a second click on it
// picks it, and the wheel moves the bar.
#pragma once

#include <cstdint>

#include "include/window.h"

class menu : public win {
public:
    std::int16_t Tc = 0;                // item text colour
    std::int16_t Bc = 0;                // item background colour
    const char* const* Text = nullptr;  // the caller's items, not owned
    std::int16_t C_pos = 0;             // current choice
    std::int16_t Count = 0;             // number of items

    menu(const char* header, int x, int y, int count, const char* const* text, int tc, int bc);

    void on();
    // The chosen index, or -1 when cancelled with Ctrl+A. A left click on an
    // item (pressed and released on it) moves the bar there; the next click
    // on the same item, with no key, no other click and no move of the bar
    // by the wheel between, picks it. The wheel moves the bar up or down,
    // stopping at the first and the last item. Everything else of the mouse
    // is ignored.
    int get();
    // The item whose row holds cell (x, y): inside the frame, on an item's
    // row; -1 for none.
    int item_at(int x, int y) const;
    // c = 0: wait for a key word; c = 1: non-zero when a key is waiting.
    int boskey(int c);
    int get_key();
};
