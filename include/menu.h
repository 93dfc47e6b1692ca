// SPDX-License-Identifier: MIT
// A framed pick list that sizes itself to its items; the user moves a
// highlight bar with the arrow keys or Space and picks with Enter.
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
    // The chosen index, or -1 when cancelled with Ctrl+A.
    int get();
    // c = 0: wait for a key word; c = 1: non-zero when a key is waiting.
    int boskey(int c);
    int get_key();
};
