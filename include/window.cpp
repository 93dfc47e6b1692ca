// SPDX-License-Identifier: MIT
#include "include/window.h"

#include <cstring>
#include <new>

#include "console/cp866.h"
#include "include/my.h"

namespace {

// Bit 7 is cleared, so backgrounds 8..15 fold onto 0..7: text 14 on background 12 gives CEh, kept
// as 4Eh.
int attr_of(int tc, int bc) { return (tc + bc * 16) & 0x7F; }

// Halving that rounds down for negative values too.
int half_down(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Only the cell number is checked: x = 80 in row 0 lands on cell 80, the start of row 1.
void vid_put(int x, int y, std::uint8_t ch, std::uint8_t attr) {
    long n = static_cast<long>(y) * 80 + x;
    if (n < 0 || n >= CON_CELLS) return;
    vid_mem[n * 2] = ch;
    vid_mem[n * 2 + 1] = attr;
}

// Each cell of the frame in the order of the save area, column by column,
// with the offset of its two bytes there.
template <class F>
void for_each_cell(int x1, int y1, int x2, int y2, F f) {
    long k = 0;
    for (int x = x1; x <= x2; ++x)
        for (int y = y1; y <= y2; ++y, k += 2) f(x, y, k);
}

}  // namespace

// Two bytes per cell, in step with for_each_cell: a 10 by 5 frame takes 100 bytes. Failure gives a
// null pointer, not an exception.
char* win::alloc_save(int x1, int y1, int x2, int y2) {
    long size = static_cast<long>(x2 - x1 + 1) * 2 * (y2 - y1 + 1);
    // A reversed rectangle covers no cells; it still gets an area of its own.
    if (size <= 0) size = 1;
    return new (std::nothrow) char[static_cast<std::size_t>(size)];
}

win::win(const char* header, int x1, int y1, int x2, int y2, int tc, int bc, int border) {
    if (x1 > 79 || x1 < 0 || y1 > 24 || y1 < 0) {
        con_puts("range error");
        return;
    }
    if (x2 > 79 || y2 > 24) {
        con_puts("window won't fit");
        return;
    }
    char* p = alloc_save(x1, y1, x2, y2);
    if (!p) {
        con_puts("error in memory ! ");
        return;
    }
    set_up(header, x1, y1, x2, y2, attr_of(tc, bc), border, p);
}

// Takes over p, which the destructor releases with delete[]; header is kept as a pointer, so its
// text must outlive the window.
void win::set_up(const char* header, int x1, int y1, int x2, int y2, int attr, int border, char* p) {
    X1 = static_cast<std::int16_t>(x1);
    X2 = static_cast<std::int16_t>(x2);
    Y1 = static_cast<std::int16_t>(y1);
    Y2 = static_cast<std::int16_t>(y2);
    P = p;
    Header = header;
    Border = static_cast<std::int16_t>(border);
    Active = 0;
    X_pos = static_cast<std::int16_t>(x1 + 1);
    Y_pos = static_cast<std::int16_t>(y1 + 1);
    Color = static_cast<std::int16_t>(attr);
}

win::win() {}

win::~win() { delete[] P; }

// save() comes first because it blanks the area that border() and header() then draw on; the title
// goes last, over the top line. A second on() without off() would save the window's own cells over
// those it covers.
int win::on() {
    if (unset()) return 0;
    save();
    Active = 1;
    if (Border) border();
    header();
    con_update();
    return 0;
}

// Overlapping windows must be closed in reverse order of opening, since restore() writes back what
// lay there at save time.
int win::off() {
    if (unset()) return 0;
    X_pos = static_cast<std::int16_t>(X1 + 1);
    Y_pos = static_cast<std::int16_t>(Y1 + 1);
    restore();
    con_update();
    return 0;
}

int win::save() {
    if (unset()) return 0;
    for_each_cell(X1, Y1, X2, Y2, [&](int x, int y, long k) {
        long n = (static_cast<long>(y) * 80 + x) * 2;
        P[k] = static_cast<char>(vid_mem[n]);
        P[k + 1] = static_cast<char>(vid_mem[n + 1]);
        // Blanking must follow the two reads, or the save area would hold spaces.
        vid_put(x, y, ' ', static_cast<std::uint8_t>(Color));
    });
    return 0;
}

int win::restore() {
    if (unset()) return 0;
    for_each_cell(X1, Y1, X2, Y2, [&](int x, int y, long k) {
        vid_put(x, y, static_cast<std::uint8_t>(P[k]), static_cast<std::uint8_t>(P[k + 1]));
    });
    return 0;
}

int win::border() {
    if (unset()) return 0;
    auto a = static_cast<std::uint8_t>(Color);
    for (int x = X1 + 1; x <= X2 - 1; ++x) {
        vid_put(x, Y1, 0xC4, a);
        vid_put(x, Y2, 0xC4, a);
    }
    for (int y = Y1 + 1; y <= Y2 - 1; ++y) {
        vid_put(X1, y, 0xB3, a);
        vid_put(X2, y, 0xB3, a);
    }
    put_c(X1, Y1, static_cast<char>(0xDA), Color);
    put_c(X2, Y1, static_cast<char>(0xBF), Color);
    put_c(X1, Y2, static_cast<char>(0xC0), Color);
    put_c(X2, Y2, static_cast<char>(0xD9), Color);
    return 0;
}

int win::header() {
    if (unset()) return 0;
    // With X1 = 10, X2 = 50 and a 10-character title the offset is 20 - 5 + 1 = 16, so the title
    // starts at column 26. A title that would start left of the frame is not drawn.
    int offset = half_down(X2 - X1) - static_cast<int>(std::strlen(Header) / 2) + 1;
    if (offset < 0) return 1;
    put_s(X1 + offset, Y1, Header, Color);
    return 0;
}

int win::clr() {
    if (unset()) return 0;
    con_clear_rect(X1, Y1, X2, Y2, Color);
    return 0;
}

// x and y count from the inner top-left. With X1 = 10 and X2 = 20, x may be 0..8; 9 would reach
// the border and ends the program.
int win::setxy(int x, int y) {
    if (unset()) return 1;
    if (x < 0 || x + X1 >= X2 - 1) {
        con_puts("x выходит за пределы экрана"_866);
        con_exit(1);
    }
    if (y < 0 || y + Y1 >= Y2 - 1) {
        con_puts("y выходит за пределы экрана"_866);
        con_exit(1);
    }
    X_pos = static_cast<std::int16_t>(x + X1 + 1);
    Y_pos = static_cast<std::int16_t>(y + Y1 + 1);
    return 1;
}

void win::advance(char ch, int a, std::int16_t& x, std::int16_t& y) const {
    if (ch == '\n') {
        x = static_cast<std::int16_t>(X1 + 1);
        ++y;
    } else {
        put_c_unshown(x, y, ch, a);
        ++x;
    }
    // Only the column is bounded here; the row can run past Y2, so callers have to watch it.
    if (x >= X2) {
        x = static_cast<std::int16_t>(X1 + 1);
        ++y;
    }
}

int win::puts(const char* string) {
    if (unset()) return 0;
    std::size_t len = std::strlen(string);
    for (std::size_t i = 0; i < len; ++i) {
        advance(string[i], Color, X_pos, Y_pos);
        // Tested after each character, so output stops when the cursor reaches the last inner
        // cell; a call that starts there still outputs one character.
        if ((Y_pos >= Y2 - 1 && X_pos >= X2 - 1) || Y_pos > Y2 - 1) break;
    }
    con_update();
    return 0;
}

int win::putscolor(int tc, int bc, const char* string) {
    if (unset()) return 0;
    int a = attr_of(tc, bc);
    // Working on copies leaves the window cursor in place, so the next output starts over this
    // text.
    std::int16_t x = X_pos, y = Y_pos;
    std::size_t len = std::strlen(string);
    for (std::size_t i = 0; i < len; ++i) {
        advance(string[i], a, x, y);
        if ((y >= Y2 - 1 && x >= X2) || y > Y2 - 1) break;
    }
    con_update();
    return 0;
}

int win::put(char ch) {
    if (unset()) return 0;
    if ((Y_pos >= Y2 - 1 && X_pos >= X2 - 1) || Y_pos > Y2 - 1) return 0;
    advance(ch, Color, X_pos, Y_pos);
    con_update();
    return 0;
}

// Unlike put(), this has no test for the last row; the caller keeps the cursor inside.
int win::putcolor(int tc, int bc, char ch) {
    if (unset()) return 0;
    advance(ch, attr_of(tc, bc), X_pos, Y_pos);
    con_update();
    return 0;
}

int win::yes_no() {
    int yes = read_yes_no();
    puts(yes ? "Да"_866 : "Нет"_866);
    return yes;
}

// The field must fit on one row, with X_pos + num below X2: Backspace only steps X_pos back and
// never returns to the row above.
int win::gets(int tc, int bc, int num, char* s, int* typed) {
    ShowCursor();
    char* start = s;
    char* w = s;
    int cx = wherex(), cy = wherey();
    std::int16_t fx = X_pos, fy = Y_pos;
    for (int i = 0; i < num; ++i) putcolor(tc, bc, ' ');
    X_pos = fx;
    Y_pos = fy;
    for (;;) {
        gotoxy(X_pos + 1, Y_pos + 1);
        int c = getch();
        if (c == 0x0D) {
            *w = 0;
            if (typed) *typed = static_cast<int>(w - start);
            ++Y_pos;
            X_pos = static_cast<std::int16_t>(X1 + 1);
            gotoxy(cx, cy);
            HideCursor();
            return 0;
        }
        if (c == 0x08) {
            if (w > start) {
                --w;
                // putcolor steps forward after blanking, hence two decrements: 15 to 14, back to
                // 15 by the blank, then 14.
                --X_pos;
                if (X_pos < 0) X_pos = 0;
                putcolor(tc, bc, ' ');
                --X_pos;
                gotoxy(X_pos + 1, Y_pos + 1);
            }
            continue;
        }
        *w = static_cast<char>(c);
        // In a full field the key already sits in the spare byte s[num]; w stays put, so Enter's
        // zero still ends the string there or earlier.
        if (w - start < num && X_pos < fx + num) {
            putcolor(tc, bc, static_cast<char>(c));
            ++w;
            gotoxy(X_pos + 1, Y_pos + 1);
        }
    }
}
