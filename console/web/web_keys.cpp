// SPDX-License-Identifier: MIT
#include "console/web/web_keys.h"

#include <charconv>

#include "console/cp866.h"
#include "console/keys.h"

namespace web_keys {

namespace {

struct named_nav {
    std::string_view key;
    key::nav k;
};
constexpr named_nav kNav[] = {
    {"ArrowUp", key::nav::up},       {"ArrowDown", key::nav::down}, {"ArrowLeft", key::nav::left},
    {"ArrowRight", key::nav::right}, {"Home", key::nav::home},      {"End", key::nav::end},
    {"PageUp", key::nav::pgup},      {"PageDown", key::nav::pgdn},  {"Insert", key::nav::ins},
    {"Delete", key::nav::del},
};

// The character a physical key types on a US keyboard, unshifted; 0 for none.
struct us_code {
    std::string_view code;
    char ch;
};
constexpr us_code kUsCodes[] = {
    {"Minus", '-'},     {"Equal", '='},  {"BracketLeft", '['},    {"BracketRight", ']'}, {"Backslash", '\\'},
    {"Semicolon", ';'}, {"Quote", '\''}, {"Backquote", '`'},      {"Comma", ','},        {"Period", '.'},
    {"Slash", '/'},     {"Space", ' '},  {"IntlBackslash", '\\'},
};

char us_char(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<char>(code[3] - 'A' + 'a');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') return code[5];
    for (const us_code& u : kUsCodes)
        if (u.code == code) return u.ch;
    return 0;
}

// The one code point a key types, or -1 when the key is not one character.
long single_char(std::string_view s) {
    if (s.empty()) return -1;
    auto c = static_cast<unsigned char>(s[0]);
    std::size_t len = c < 0x80             ? 1
                      : (c & 0xE0) == 0xC0 ? 2
                      : (c & 0xF0) == 0xE0 ? 3
                      : (c & 0xF8) == 0xF0 ? 4
                                           : 0;
    if (len == 0 || s.size() != len) return -1;
    long cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t i = 1; i < len; ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    return cp;
}

// The word of a typed character, or 0 when code page 866 has none.
std::uint16_t typed(long cp) {
    int b = cp >= 0x20 ? cp866::from_unicode(static_cast<char32_t>(cp)) : -1;
    return b > 0 ? key::for_char(static_cast<std::uint8_t>(b)) : 0;
}

// Ctrl + the key that types ch on a US keyboard: letters, and the keys that
// give control codes (Ctrl+2 NUL, Ctrl+6 1Eh, Ctrl+- 1Fh, Ctrl+[ ] \).
std::uint16_t ctrl_of(char ch) {
    if (ch >= 'a' && ch <= 'z') return key::ctrl(ch);
    switch (ch) {
    case '2': return key::word(0x03, 0);
    case '6': return key::word(0x07, 0x1E);
    case '-': return key::word(0x0C, 0x1F);
    case '[': return key::word(0x1A, 0x1B);
    case ']': return key::word(0x1B, 0x1D);
    case '\\': return key::word(0x2B, 0x1C);
    case ' ': return key::space;
    default: return 0;
    }
}

// The word of a key that has one of its own, 0 for none.
std::uint16_t pc_word(const event& e) {
    // AltGr types the character it shows (on Windows it also reports Ctrl
    // and Alt held).
    long cp = single_char(e.key);
    bool altgr = e.altgr || (e.ctrl && e.alt && cp >= 0x20);
    key::mods m;
    m.alt = e.alt && !altgr;
    m.ctrl = e.ctrl && !altgr;
    m.shift = e.shift;
    // The Meta (Windows, Command) key's combinations belong to the system.
    if (e.meta) return 0;

    if (e.key.size() >= 2 && e.key[0] == 'F' && cp < 0) {
        std::string_view n = e.key.substr(1);
        int f = n.size() == 1 && n[0] >= '1' && n[0] <= '9' ? n[0] - '0'
                : n == "10"                                 ? 10
                : n == "11"                                 ? 11
                : n == "12"                                 ? 12
                                                            : 0;
        if (f) return key::fn_key(f, m);
    }
    for (const named_nav& n : kNav)
        if (n.key == e.key) return key::nav_key(n.k, m);

    if (e.key == "Escape") return m.alt ? key::word(0x01, 0) : key::esc;
    if (e.key == "Enter") {
        if (m.alt) return key::alt_of('\r');
        return m.ctrl ? key::ctrl_enter : key::enter;
    }
    if (e.key == "Backspace") {
        if (m.alt) return key::alt_of('\b');
        return m.ctrl ? key::word(0x0E, 0x7F) : key::backspace;
    }
    if (e.key == "Tab") {
        if (m.alt) return key::alt_of('\t');
        if (m.ctrl) return key::word(0x94, 0);
        return m.shift ? key::shift_tab : key::tab;
    }
    // Any other named key (a modifier alone, Dead, Process, Unidentified,
    // Clear, which is the keypad's 5 with Num Lock off and gives no word
    // through the BIOS's keyboard read) is no key of its own.
    if (cp < 0) return 0;

    // Alt and Ctrl combinations by the physical key, whatever the layout
    // types on it, so that Alt+B is 3000h on a Russian layout too.
    if (m.alt || m.ctrl) {
        char us = us_char(e.code);
        if (m.alt) {
            if (us == ' ') return key::space;  // Alt+Space keeps its character
            // Alt with the keypad enters a character by its number on a PC,
            // which the browser does not pass on: no word.
            return us ? key::alt(us) : 0;
        }
        if (us) return ctrl_of(us);
        return 0;
    }

    // The keypad keeps scan codes of its own for what it types.
    if (e.code.substr(0, 6) == "Numpad" && cp < 0x80)
        if (std::uint16_t w = key::keypad(static_cast<char>(cp))) return w;
    // Typed characters: the scan code of the key that types them on a US
    // keyboard (or, for Cyrillic, on the Russian layout).
    return typed(cp);
}

}  // namespace

event from_page(std::string_view key, std::string_view code, int mods) {
    event e;
    e.key = key;
    e.code = code;
    e.shift = (mods & mod_shift) != 0;
    e.ctrl = (mods & mod_ctrl) != 0;
    e.alt = (mods & mod_alt) != 0;
    e.meta = (mods & mod_meta) != 0;
    e.altgr = (mods & mod_altgr) != 0;
    return e;
}

std::optional<std::uint16_t> word(const event& e) {
    std::uint16_t w = pc_word(e);
    if (w) return w;
    // Ctrl with the Pause key is Ctrl+Break on a PC, whose word is 0000h;
    // browsers name it Pause or, where the system does, Cancel.
    if (e.ctrl && !e.meta && e.code == "Pause" && (e.key == "Pause" || e.key == "Cancel")) return 0x0000;
    return std::nullopt;
}

namespace {

// The next word of s (up to a space), taken off it.
std::string_view next_word(std::string_view& s) {
    std::size_t end = s.find(' ');
    std::string_view w = s.substr(0, end);
    s = end == std::string_view::npos ? std::string_view{} : s.substr(end + 1);
    return w;
}

bool whole_number(std::string_view w, int& out) {
    if (w.empty() || w.size() > 6) return false;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc{} && end == w.data() + w.size();
}

}  // namespace

std::optional<con_mouse> mouse_from_page(std::string_view key, std::string_view code, int mods) {
    if (key != kMouseKey) return std::nullopt;
    con_mouse m;
    std::string_view kind = next_word(code), button = next_word(code), x = next_word(code),
                     y = next_word(code);
    if (!code.empty()) return std::nullopt;
    if (kind == "press") m.kind = con_mouse_kind::press;
    else if (kind == "release") m.kind = con_mouse_kind::release;
    else if (kind == "wheel-up") m.kind = con_mouse_kind::wheel_up;
    else if (kind == "wheel-down") m.kind = con_mouse_kind::wheel_down;
    else return std::nullopt;
    if (button == "left") m.button = con_button::left;
    else if (button == "middle") m.button = con_button::middle;
    else if (button == "right") m.button = con_button::right;
    else if (button == "none") m.button = con_button::none;
    else return std::nullopt;
    if (!whole_number(x, m.x) || !whole_number(y, m.y)) return std::nullopt;
    m.shift = (mods & mod_shift) != 0;
    m.ctrl = (mods & mod_ctrl) != 0;
    m.alt = (mods & (mod_alt | mod_meta)) != 0;
    return m;
}

}  // namespace web_keys
