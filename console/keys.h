// SPDX-License-Identifier: MIT
// BIOS key words of a US PC keyboard: scan code in the high byte, character
// code in the low byte (0 for keys without a character).
#pragma once

#include <cstdint>

namespace key {

constexpr std::uint16_t word(int scan, int ch) {
    return static_cast<std::uint16_t>(((scan & 0xFF) << 8) | (ch & 0xFF));
}

constexpr std::uint16_t esc = 0x011B;
constexpr std::uint16_t enter = 0x1C0D;
constexpr std::uint16_t ctrl_enter = 0x1C0A;  // what a terminal sends as Ctrl+J
constexpr std::uint16_t backspace = 0x0E08;
constexpr std::uint16_t tab = 0x0F09;
constexpr std::uint16_t shift_tab = 0x0F00;
constexpr std::uint16_t space = 0x3920;
constexpr std::uint16_t up = 0x4800;
constexpr std::uint16_t down = 0x5000;
constexpr std::uint16_t left = 0x4B00;
constexpr std::uint16_t right = 0x4D00;
constexpr std::uint16_t home = 0x4700;
constexpr std::uint16_t end = 0x4F00;
constexpr std::uint16_t pgup = 0x4900;
constexpr std::uint16_t pgdn = 0x5100;
constexpr std::uint16_t ins = 0x5200;
constexpr std::uint16_t del = 0x5300;
constexpr std::uint16_t ctrl_c = 0x2E03;
constexpr std::uint16_t ctrl_a = 0x1E01;

// F1..F12 (n = 1..12)
constexpr std::uint16_t f(int n) { return word(n <= 10 ? 0x3A + n : 0x85 + (n - 11), 0); }

// Scan code of the key that types this ASCII character on a US keyboard
// (shifted characters share their key's scan code), or 0 when none.
int ascii_scan(int ch);

// Key word for a typed code page 866 character: ASCII with its scan code,
// control codes as Ctrl+key, Cyrillic letters with the scan code of their key
// on the Russian layout. 0 when the character has no key.
std::uint16_t for_char(std::uint8_t ch);

// Ctrl+letter, letter 'a'..'z' or 'A'..'Z'.
std::uint16_t ctrl(char letter);
// Alt+key for an ASCII character: character 0 and the BIOS scan code
// (Alt+1..Alt+0 are 78h..81h, Alt+'-' 82h, Alt+'=' 83h).
std::uint16_t alt(char ch);
// Alt + the key that types a code page 866 character (controls as their
// keys: Alt+Backspace, Alt+Tab, Alt+Enter, Alt+letter for Ctrl+letter);
// 0 when the character has no key.
std::uint16_t alt_of(std::uint8_t cp866);

// Modifiers held with a key.
struct mods {
    bool shift = false, ctrl = false, alt = false;
};

// The cursor block.
enum class nav { up, down, left, right, home, end, pgup, pgdn, ins, del };
// Its keys plain (or with Shift), with Ctrl, with Alt.
std::uint16_t nav_key(nav k, mods m);
// F1..F12 (n = 1..12) with Shift, Ctrl or Alt.
std::uint16_t fn_key(int n, mods m);
// A key of the numeric keypad by what it types ('0'..'9', '*', '+', '-',
// '.', '/', '\r' for its Enter; ',' and '=' as the main keys): keypad keys
// keep scan codes of their own. 0 for other characters.
std::uint16_t keypad(char c);

}  // namespace key
