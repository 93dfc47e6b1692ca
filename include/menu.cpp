// SPDX-License-Identifier: MIT
#include "include/menu.h"

#include <cstring>

#include "console/cp866.h"
#include "include/my.h"

namespace {
constexpr int kHighlight = 0x16;  // brown on blue
}

menu::menu(const char* header, int x, int y, int count, const char* const* text, int tc, int bc) {
    // A menu turned down here or at the size check below keeps Count at 0, so get() returns -1 for
    // it at once.
    if (x > 79 || x < 0 || y > 24 || y < 0) {
        con_puts("Выход за пределы экрана"_866);
        return;
    }
    int len = 0;
    for (int i = 0; i < count; ++i) {
        int l = static_cast<int>(std::strlen(text[i]));
        if (l > len) len = l;
    }
    // The frame takes one cell on each side of the items: from x = 10, y = 5, three items, the
    // longest of 8 characters, give endx = 19 and endy = 9.
    int endx = x + len + 1, endy = y + count + 1;
    if (endx + 1 > 79 || endy + 1 > 24) {
        con_puts("Выход за пределы экрана"_866);
        return;
    }
    char* p = alloc_save(x, y, endx, endy);
    if (!p) {
        con_puts("error in memory");
        con_exit(1);
    }
    // The mask clears bit 7 of the attribute: tc = 14 with bc = 9 gives 1Eh, not 9Eh.
    set_up(header, x, y, endx, endy, (tc + bc * 16) & 0x7F, 1, p);
    Text = text;
    Count = static_cast<std::int16_t>(count);
    Tc = static_cast<std::int16_t>(tc);
    Bc = static_cast<std::int16_t>(bc);
    C_pos = 0;
}

void menu::on() {
    if (unset()) return;
    win::on();
    for (int i = 0; i < Count; ++i) {
        X_pos = static_cast<std::int16_t>(X1 + 1);
        Y_pos = static_cast<std::int16_t>(Y1 + 1 + i);
        putscolor(Tc, Bc, Text[i]);
    }
}

int menu::get() {
    // An unset or empty menu has nothing to choose from.
    if (unset() || Count <= 0) return -1;
    // The bar starts on the last choice made; cancelling leaves C_pos as it was.
    int i = C_pos;
    if (i < 0 || i >= Count) i = 0;
    put_s(X1 + 1, Y1 + 1 + i, Text[i], kHighlight);
    for (;;) {
        while (!boskey(1)) {
        }
        int k = boskey(0);
        // The bar comes off before the key is judged, so both returns leave the row in Color.
        put_s(X1 + 1, Y1 + 1 + i, Text[i], Color);
        int ch = k & 0xFF;
        if (ch != 0) {
            if (ch == 0x01) return -1;
            if (ch == 0x0D) {
                C_pos = static_cast<std::int16_t>(i);
                return i;
            }
            if (ch == 0x20) ++i;
        } else {
            // Arrow keys carry no character, so the high byte tells them apart.
            int scan = (k >> 8) & 0xFF;
            if (scan == 0x48) --i;
            else if (scan == 0x50) ++i;
        }
        // The bar wraps: with three items, Down from 2 goes to 0 and Up from 0 goes to 2.
        if (i == Count) i = 0;
        if (i < 0) i = Count - 1;
        put_s(X1 + 1, Y1 + 1 + i, Text[i], kHighlight);
    }
}

int menu::boskey(int c) {
    if (c == 0) return get_key();
    if (c == 1) return kbhit();
    return 0;
}

// A member of the menu by the toolkit's interface, though it needs no state.
int menu::get_key() { return con_key_read(); }  // NOLINT(readability-convert-member-functions-to-static)
