// SPDX-License-Identifier: MIT
// The screens of the program's dialogue as they should look, described once:
// the dialogue tests turn them into pages of code page 866 cells, the
// end-to-end tests into pictures of terminal cells.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/utf8.h"

namespace screens {

constexpr int kCols = 80, kRows = 25;

// The whole 80x25 page, each cell a character (as a code point) and an
// attribute, with the console cursor.
struct picture {
    char32_t ch[kCols * kRows];
    std::uint8_t attr[kCols * kRows];
    int cur_x = 0, cur_y = 0;  // 0-based
    bool cur_visible = false;

    // Every cell the same.
    static picture filled(char32_t c, std::uint8_t a) {
        picture p;
        for (int n = 0; n < kCols * kRows; ++n) {
            p.ch[n] = c;
            p.attr[n] = a;
        }
        return p;
    }
    // The shaded desktop.
    static picture desktop() { return filled(U'░', 0x71); }

    char32_t ch_at(int x, int y) const { return ch[y * kCols + x]; }
    std::uint8_t attr_at(int x, int y) const { return attr[y * kCols + x]; }

    picture& cell(int x, int y, char32_t c, std::uint8_t a) {
        ch[y * kCols + x] = c;
        attr[y * kCols + x] = a;
        return *this;
    }
    // A UTF-8 text from (x, y) along the row.
    picture& text(int x, int y, const std::string& s, std::uint8_t a) {
        for (char32_t c : support::utf8_decode(s)) cell(x++, y, c, a);
        return *this;
    }
    // Blanks in a over columns x0..x1 of row y.
    picture& blank(int x0, int x1, int y, std::uint8_t a) {
        for (int x = x0; x <= x1; ++x) cell(x, y, U' ', a);
        return *this;
    }
    // A shown window: its rectangle cleared to a, with a single-line frame
    // unless framed is false.
    picture& window(int x1, int y1, int x2, int y2, std::uint8_t a, bool framed = true) {
        for (int y = y1; y <= y2; ++y) blank(x1, x2, y, a);
        if (!framed) return *this;
        for (int x = x1 + 1; x < x2; ++x) cell(x, y1, U'─', a).cell(x, y2, U'─', a);
        for (int y = y1 + 1; y < y2; ++y) cell(x1, y, U'│', a).cell(x2, y, U'│', a);
        cell(x1, y1, U'┌', a).cell(x2, y1, U'┐', a);
        cell(x1, y2, U'└', a).cell(x2, y2, U'┘', a);
        return *this;
    }
    // Text written to standard output: from the cursor on, each character
    // keeping the attribute of its cell, wrapping to the next row after
    // column 79; the cursor moves on.
    picture& print(const std::string& s) {
        for (char32_t c : support::utf8_decode(s)) {
            ch[cur_y * kCols + cur_x] = c;
            if (++cur_x == kCols) {
                cur_x = 0;
                ++cur_y;
            }
        }
        return *this;
    }
    picture& cursor(int x, int y, bool visible) {
        cur_x = x;
        cur_y = y;
        cur_visible = visible;
        return *this;
    }
};

// ---- Texts ------------------------------------------------------------------

inline const std::string kYes = "          ДА          ";
inline const std::string kNo = "          НЕТ         ";
inline const std::string kNote = "Примерный объем файла - (В будущей разработке)";
inline const std::string kCreateError = "Ошибка создания файла! Нажмите что-нибудь!";
inline const std::string kWriteError = "Ошибка записи файла! Нажмите что-нибудь!";
inline const std::string kBanner[4] = {
    "Программа пишет в файл числа от 1",
    "до N, после",
    "числа j ставит j ГЫ.",
    "Введите N (от 1 до 32767) и Enter:",
};
inline const int kBannerCol[4] = {22, 33, 28, 21};

// The progress bar: row 10 from column 17, 42 blocks at most.
constexpr int kBarX = 17, kBarY = 10, kBarWidth = 42;

// ---- The screens --------------------------------------------------------------

inline picture welcome() {
    return picture::desktop()
        .window(26, 7, 49, 12, 0x4E)
        .text(29, 7, " Добро пожаловать ", 0x4E)
        .text(27, 8, "     Gub's Count", 0x4E)
        .text(27, 9, "     Версия 1.3 ", 0x4E)
        .text(27, 10, "-- Thanx for using --", 0x4E)
        .cursor(0, 0, false);
}

// The desktop with the empty main window, which covers every window of a run.
inline picture main_window() {
    return picture::desktop().window(15, 7, 60, 15, 0x1A).text(32, 7, " Gub's count ", 0x1A);
}

// The file-name window over the main window, with the name typed so far
// (UTF-8) and the cursor after it.
inline picture name_field(const std::string& name) {
    return main_window()
        .window(22, 10, 52, 12, 0x0E)
        .text(29, 10, " Введите имя файла ", 0x0E)
        .blank(31, 42, 11, 0x4F)
        .text(31, 11, name, 0x4F)
        .cursor(31 + support::utf8_length(name), 11, true);
}

// The banner and the entry strip, with the digits typed so far.
inline picture banner(const std::string& digits) {
    picture p = main_window().window(18, 13, 57, 13, 0x0C, false);
    for (int i = 0; i < 4; ++i) p.text(kBannerCol[i], 8 + i, kBanner[i], 0x1A);
    return p.text(18, 13, digits, 0x0C).cursor(18 + support::utf8_length(digits), 13, true);
}

// The size note over the banner: its first 41 characters, the cursor hidden
// where the run loop put it.
inline picture size_note(const std::string& digits) {
    return banner(digits)
        .window(16, 10, 59, 12, 0x0E)
        .text(17, 11, support::utf8_prefix(kNote, 41), 0x0E)
        .cursor(41, 11, false);
}

inline picture progress(const std::string& digits, int blocks) {
    picture p = size_note(digits).window(16, 9, 59, 11, 0x4F).text(34, 9, " Процесс ", 0x4F);
    for (int i = 0; i < blocks; ++i) p.cell(kBarX + i, kBarY, U'▓', 0x4F);
    return p;
}

// The repeat menu over the progress window, item `lit` highlighted.
inline picture menu(const std::string& digits, int blocks, int lit) {
    return progress(digits, blocks)
        .window(26, 9, 49, 12, 0x30)
        .text(28, 9, " Посчитать еще раз? ", 0x30)
        .text(27, 10, kYes, lit == 0 ? 0x16 : 0x30)
        .text(27, 11, kNo, lit == 1 ? 0x16 : 0x30);
}

inline picture farewell() {
    return picture::filled(U' ', 0x07)
        .window(20, 7, 50, 15, 0x42)
        .text(29, 9, "До свидания!", 0x42)
        .text(29, 11, "Работа окончена", 0x42)
        .text(21, 12, "   Gub's Count, версия 1.3", 0x4F)
        .text(21, 13, "    -- Thanx for using --", 0x4E)
        .cursor(0, 0, false);
}

// The grey-on-black screen a failure leaves.
inline picture cleared() { return picture::filled(U' ', 0x07).cursor(0, 0, false); }

}  // namespace screens
