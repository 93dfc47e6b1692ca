// SPDX-License-Identifier: MIT
#include "include/my.h"

const far_ptr txt_buffer = con_page_ptr();
const far_ptr vid_mem = con_page_ptr();

// Only the cell index is checked, not x by itself: x = 80 on row 0 gives n = 80, the first cell of
// row 1. A cell is two bytes, character then attribute.
void put_c_unshown(int x, int y, char letter, int color_c) {
    long n = static_cast<long>(y) * 80 + x;
    if (n < 0 || n >= CON_CELLS) return;  // outside the page: no effect
    txt_buffer[n * 2] = static_cast<std::uint8_t>(letter);
    txt_buffer[n * 2 + 1] = static_cast<std::uint8_t>(color_c & 0xFF);
}

int put_c(int x, int y, char letter, int color_c) {
    put_c_unshown(x, y, letter, color_c);
    con_update();
    return 0;
}

// The whole string is stored first, so it costs one con_update, not one per character.
void put_s(int x, int y, const char* string, int color) {
    for (int i = 0; string[i]; ++i) put_c_unshown(x + i, y, string[i], color);
    con_update();
}

void ShowDesktop() {
    gotoxy(1, 1);
    // 2000 cells are the whole page, 80 by 25.
    con_repeat_char(static_cast<char>(0xB0), 0x71, 2000);
}

void HideCursor() { con_set_cursor_shape(1, 0); }

void ShowCursor() { con_set_cursor_shape(7, 8); }

void clr_buffer() { con_key_flush(); }

int read_yes_no() {
    for (;;) {
        int c = getch();
        if (c == 'y' || c == 'Y') return 1;
        if (c == 'n' || c == 'N') return 0;
    }
}

void pause() {
    con_mouse_listening listen;
    mouse_click click;
    for (bool clicked = false; !clicked;) {
        if (kbhit()) break;
        con_mouse m;
        while (!clicked && con_mouse_take(m)) clicked = click.take(m);
    }
    // Drops the key that ended the wait, so that the next read does not get it.
    clr_buffer();
}

// The press is kept between calls, so one object must see the events in order. A press off the
// page voids an earlier one, and clearing pressed on release lets a press give at most one click.
bool mouse_click::take(const con_mouse& m) {
    if (m.shift) return false;
    if (m.kind == con_mouse_kind::press && m.button == con_button::left) {
        pressed = m.on_page();
        press_x = m.x;
        press_y = m.y;
        return false;
    }
    // A release that does not say its button ends the press under way.
    bool left_up =
        m.kind == con_mouse_kind::release && (m.button == con_button::left || m.button == con_button::none);
    if (!left_up || !pressed) return false;
    pressed = false;
    return m.on_page();
}
