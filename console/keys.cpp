// SPDX-License-Identifier: MIT
#include "console/keys.h"

#include <cstring>

namespace key {

namespace {

// The main keyboard block, row by row: the keys of a row have consecutive
// scan codes from first; each key's character unshifted and shifted.
struct key_row {
    std::uint8_t first;
    const char* plain;
    const char* shifted;
};
constexpr key_row kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// The Russian (JCUKEN) layout: code page 866 lower-case letters in the order
// of the US keys they share.
struct ru_key {
    std::uint8_t lower;
    char us;
};
// clang-format off
constexpr ru_key kRussian[] = {
    {0xA9, 'q'}, {0xE6, 'w'}, {0xE3, 'e'}, {0xAA, 'r'}, {0xA5, 't'}, {0xAD, 'y'},
    {0xA3, 'u'}, {0xE8, 'i'}, {0xE9, 'o'}, {0xA7, 'p'}, {0xE5, '['}, {0xEA, ']'},
    {0xE4, 'a'}, {0xEB, 's'}, {0xA2, 'd'}, {0xA0, 'f'}, {0xAF, 'g'}, {0xE0, 'h'},
    {0xAE, 'j'}, {0xAB, 'k'}, {0xA4, 'l'}, {0xA6, ';'}, {0xED, '\''}, {0xEF, 'z'},
    {0xE7, 'x'}, {0xE1, 'c'}, {0xAC, 'v'}, {0xA8, 'b'}, {0xE2, 'n'}, {0xEC, 'm'},
    {0xA1, ','}, {0xEE, '.'}, {0xF1, '`'},
};
// clang-format on

// Upper case of a code page 866 Cyrillic lower-case letter.
int cyr_upper(std::uint8_t c) {
    if (c >= 0xA0 && c <= 0xAF) return c - 0x20;
    if (c >= 0xE0 && c <= 0xEF) return c - 0x50;
    if (c == 0xF1) return 0xF0;
    return -1;
}

// Scan codes of the cursor block by nav: plain (or with Shift), Ctrl, Alt.
// clang-format off
constexpr std::uint8_t kNav[10][3] = {
    {0x48, 0x8D, 0x98}, {0x50, 0x91, 0xA0}, {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D},
    {0x47, 0x77, 0x97}, {0x4F, 0x75, 0x9F}, {0x49, 0x84, 0x99}, {0x51, 0x76, 0xA1},
    {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};
// clang-format on

// Keypad digits 0..9.
constexpr std::uint8_t kPadScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

}  // namespace

int ascii_scan(int ch) {
    switch (ch) {
    case 0x1B: return 0x01;
    case 0x08: return 0x0E;
    case 0x09: return 0x0F;
    case 0x0D:
    case 0x0A: return 0x1C;
    default: break;
    }
    if (ch <= 0 || ch > 0x7F) return 0;
    for (const auto& r : kRows) {
        if (const char* at = std::strchr(r.plain, ch)) return r.first + static_cast<int>(at - r.plain);
        if (const char* at = std::strchr(r.shifted, ch)) return r.first + static_cast<int>(at - r.shifted);
    }
    return 0;
}

std::uint16_t ctrl(char letter) {
    int l = letter | 0x20;
    if (l < 'a' || l > 'z') return 0;
    return word(ascii_scan(l), l - 'a' + 1);
}

std::uint16_t alt(char ch) {
    if (ch >= '1' && ch <= '9') return word(0x78 + (ch - '1'), 0);
    if (ch == '0') return word(0x81, 0);
    if (ch == '-' || ch == '_') return word(0x82, 0);
    if (ch == '=' || ch == '+') return word(0x83, 0);
    return word(ascii_scan(ch), 0);
}

std::uint16_t for_char(std::uint8_t ch) {
    switch (ch) {
    case 0x1B: return esc;
    case 0x08:
    case 0x7F: return backspace;
    case 0x09: return tab;
    case 0x0D: return enter;
    case 0x0A: return ctrl_enter;
    case 0x00: return word(0x03, 0);  // Ctrl+@ (Ctrl+2)
    case 0x1C: return word(0x2B, 0x1C);
    case 0x1D: return word(0x1B, 0x1D);
    case 0x1E: return word(0x07, 0x1E);
    case 0x1F: return word(0x0C, 0x1F);
    default: break;
    }
    if (ch >= 0x01 && ch <= 0x1A) return ctrl(static_cast<char>('a' + ch - 1));
    if (ch < 0x80) {
        int s = ascii_scan(ch);
        return s ? word(s, ch) : 0;
    }
    for (const auto& r : kRussian)
        if (r.lower == ch || cyr_upper(r.lower) == ch) return word(ascii_scan(r.us), ch);
    // Other code page 866 characters (no key of their own): character alone.
    return word(0, ch);
}

std::uint16_t alt_of(std::uint8_t c) {
    if (c >= 0x20 && c < 0x7F) return alt(static_cast<char>(c));
    switch (c) {
    case 0x08:
    case 0x7F: return word(0x0E, 0);  // Alt+Backspace
    case 0x09: return word(0xA5, 0);  // Alt+Tab
    case 0x0D:
    case 0x0A: return word(0x1C, 0);  // Alt+Enter
    default: break;
    }
    if (c >= 0x01 && c <= 0x1A) return alt(static_cast<char>('a' + c - 1));
    if (c >= 0x80) {
        std::uint16_t w = for_char(c);
        return (w >> 8) ? word(w >> 8, 0) : 0;
    }
    return 0;
}

std::uint16_t nav_key(nav k, mods m) {
    return word(kNav[static_cast<int>(k)][m.alt ? 2 : m.ctrl ? 1 : 0], 0);
}

std::uint16_t fn_key(int n, mods m) {
    if (m.alt) return word(n <= 10 ? 0x68 + n - 1 : 0x8B + n - 11, 0);
    if (m.ctrl) return word(n <= 10 ? 0x5E + n - 1 : 0x89 + n - 11, 0);
    if (m.shift) return word(n <= 10 ? 0x54 + n - 1 : 0x87 + n - 11, 0);
    return f(n);
}

std::uint16_t keypad(char c) {
    if (c >= '0' && c <= '9') return word(kPadScan[c - '0'], c);
    switch (c) {
    case '\r': return enter;
    case '*': return word(0x37, '*');
    case '+': return word(0x4E, '+');
    case '-': return word(0x4A, '-');
    case '.': return word(0x53, '.');
    case '/': return word(0x35, '/');
    case ',':
    case '=': return for_char(static_cast<std::uint8_t>(c));
    default: return 0;
    }
}

}  // namespace key
