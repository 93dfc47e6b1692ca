// SPDX-License-Identifier: MIT
// A rectangular, optionally framed and titled area of the text screen that
// remembers the cells it covers.
#pragma once

#include <cstdint>

class win {
public:
    // Frame corners (absolute, border cells included) and the output cursor.
    std::int16_t X1 = 0;
    std::int16_t X2 = 0;
    std::int16_t Y1 = 0;
    std::int16_t Y2 = 0;
    std::int16_t X_pos = 0;
    std::int16_t Y_pos = 0;
    char* P = nullptr;        // save area, column by column; null: window unset
    const char* Header = "";  // title, owned by the caller
    std::int16_t Border = 0;
    std::int16_t Active = 0;
    std::int16_t Color = 0;

    win(const char* header, int x1, int y1, int x2, int y2, int tc, int bc, int border);
    win();
    ~win();
    win(const win&) = delete;
    win& operator=(const win&) = delete;

    int on();
    int off();
    int save();
    int restore();
    int border();
    int header();
    int clr();

    // Text output at the window cursor.
    int setxy(int x, int y);
    int puts(const char* string);
    int putscolor(int tc, int bc, const char* string);
    int put(char ch);
    int putcolor(int tc, int bc, char ch);
    int yes_no();

    // Line input into s (at least num + 1 bytes) in a field at the cursor.
    // When typed is given, it receives the write position at Enter: how many
    // bytes were stored before the terminator. A key without a character
    // stores 00h, which ends s as a string before that position although
    // the field shows what follows it.
    int gets(int tc, int bc, int num, char* s, int* typed = nullptr);

protected:
    // A window whose construction failed has no save area; every operation
    // on it does nothing.
    bool unset() const { return P == nullptr; }
    // One output step at (x, y) in attribute a: newline or a character, then
    // the wrap at X2. The caller shows the change (con_update).
    void advance(char ch, int a, std::int16_t& x, std::int16_t& y) const;
    // Allocates the save area for the frame; false when that fails.
    static char* alloc_save(int x1, int y1, int x2, int y2);
    // Sets the window up on its frame with save area p: hidden, the output
    // cursor at the inner top-left.
    void set_up(const char* header, int x1, int y1, int x2, int y2, int attr, int border, char* p);
};
