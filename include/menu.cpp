// SPDX-License-Identifier: MIT
#include "include/menu.h"

#include <cstring>

#include "console/cp866.h"
#include "include/my.h"

namespace {
constexpr int kHighlight = 0x16;  // brown on blue
}

// The width comes from the longest item alone; the header plays no part in it. When the box does
// not fit, the constructor returns before the fields are set, so Count stays 0 and get() answers
// -1.
menu::menu(const char* header, int x, int y, int count, const char* const* text, int tc, int bc) {
    if (x > 79 || x < 0 || y > 24 || y < 0) {
        con_puts("Выход за пределы экрана"_866);
        return;
    }
    int len = 0;
    for (int i = 0; i < count; ++i) {
        int l = static_cast<int>(std::strlen(text[i]));
        if (l > len) len = l;
    }
    // One cell of frame on each side: with x = 10, y = 5, three items and len = 8, endx is 19 and
    // endy is 9, so the items have columns 11 to 18 and rows 6 to 8.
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
    // The mask drops bit 7 of the attribute: tc = 14 with bc = 9 makes 9Eh and leaves 1Eh.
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
    // The bar starts on the previous choice; C_pos is public, so a value out of range falls back
    // to the first item.
    int i = C_pos;
    if (i < 0 || i >= Count) i = 0;
    put_s(X1 + 1, Y1 + 1 + i, Text[i], kHighlight);
    con_mouse_listening listen;
    mouse_click click;
    int armed = -1;  // the item of the last click, while nothing else came
    for (;;) {
        // The key is polled before the mouse queue but read only on a pass that took no mouse
        // event, so queued events act first.
        int ready = boskey(1);
        con_mouse m;
        if (con_mouse_take(m)) {
            // The mouse events that came before the key waiting (if any).
            int to = i;
            if (m.shift) continue;
            if (m.kind == con_mouse_kind::wheel_up || m.kind == con_mouse_kind::wheel_down) {
                to = m.kind == con_mouse_kind::wheel_up ? (i > 0 ? i - 1 : 0) : (i < Count - 1 ? i + 1 : i);
                if (to != i) armed = -1;
            } else if (click.take(m)) {
                // A first click on item 2 moves the bar there and sets armed to 2; the next one
                // finds from == armed and returns 2.
                int from = item_at(click.press_x, click.press_y);
                if (from < 0) armed = -1;                             // a click beside the items
                if (from < 0 || from != item_at(m.x, m.y)) continue;  // released off the item: none
                if (from == armed) {                                  // as Enter on it
                    put_s(X1 + 1, Y1 + 1 + i, Text[i], Color);
                    C_pos = static_cast<std::int16_t>(from);
                    return from;
                }
                armed = to = from;
            }
            if (to != i) {
                put_s(X1 + 1, Y1 + 1 + i, Text[i], Color);
                i = to;
                put_s(X1 + 1, Y1 + 1 + i, Text[i], kHighlight);
            }
            continue;
        }
        if (!ready) continue;
        int k = boskey(0);
        armed = -1;
        // The bar is wiped before the key is decoded, so both returns below leave no highlight;
        // any other key, even an ignored one, draws it again at the end.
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
            int scan = (k >> 8) & 0xFF;
            if (scan == 0x48) --i;
            else if (scan == 0x50) ++i;
        }
        // Keys wrap where the wheel stops: with Count = 3, down from 2 gives 3 and then 0, up from
        // 0 gives -1 and then 2.
        if (i == Count) i = 0;
        if (i < 0) i = Count - 1;
        put_s(X1 + 1, Y1 + 1 + i, Text[i], kHighlight);
    }
}

int menu::item_at(int x, int y) const {
    if (unset() || x <= X1 || x >= X2) return -1;
    int i = y - (Y1 + 1);
    return i >= 0 && i < Count ? i : -1;
}

int menu::boskey(int c) {
    if (c == 0) return get_key();
    if (c == 1) return kbhit();
    return 0;
}

// A member of the menu by the toolkit's interface, though it needs no state.
int menu::get_key() { return con_key_read(); }  // NOLINT(readability-convert-member-functions-to-static)
