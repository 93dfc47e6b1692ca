// SPDX-License-Identifier: MIT
// Browser keyboard events -> BIOS key words: each row is a KeyboardEvent as
// a browser reports it (key, code, modifiers) and the word a US PC keyboard
// gives for that key. Rows with Cyrillic keys are those of a Russian layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "console/web/web_keys.h"

namespace {

using web_keys::event;

constexpr int kNone = -1;  // no key of its own

struct row {
    const char* what;
    event e;
    int expect;  // the word, or kNone
};

enum : int {
    S = web_keys::mod_shift,
    C = web_keys::mod_ctrl,
    A = web_keys::mod_alt,
    M = web_keys::mod_meta,
    G = web_keys::mod_altgr,
};

// The event as the page posts it.
event ev(const char* key, const char* code, int mods = 0) { return web_keys::from_page(key, code, mods); }

const row kTable[] = {
    // Typed characters with the scan codes of their keys.
    {"a", ev("a", "KeyA"), 0x1E61},
    {"Shift+A", ev("A", "KeyA", S), 0x1E41},
    {"1", ev("1", "Digit1"), 0x0231},
    {"Shift+1", ev("!", "Digit1", S), 0x0221},
    {"Space", ev(" ", "Space"), 0x3920},
    {"a dot", ev(".", "Period"), 0x342E},
    // A Russian layout: the letter's code page 866 byte, the scan code of
    // its key there, whatever code the browser reports.
    {"й on KeyQ", ev("й", "KeyQ"), 0x10A9},
    {"Ц on KeyW, Shift", ev("Ц", "KeyW", S), 0x1196},
    {"ё on Backquote", ev("ё", "Backquote"), 0x29F1},
    {"ж on Semicolon", ev("ж", "Semicolon"), 0x27A6},
    {"№ on Digit3 (no key of its own on a PC)", ev("№", "Digit3", S), 0x00FC},
    // Text from an input method or an on-screen keyboard: no code.
    {"typed text, a letter", ev("я", ""), 0x2CEF},
    {"typed text, a digit", ev("7", ""), 0x0837},
    {"typed text without a code page 866 form", ev("€", ""), kNone},
    {"typed text of two characters is no key", ev("ab", ""), kNone},
    // Named keys.
    {"Enter", ev("Enter", "Enter"), 0x1C0D},
    {"keypad Enter", ev("Enter", "NumpadEnter"), 0x1C0D},
    {"Ctrl+Enter", ev("Enter", "Enter", C), 0x1C0A},
    {"Alt+Enter", ev("Enter", "Enter", A), 0x1C00},
    {"Backspace", ev("Backspace", "Backspace"), 0x0E08},
    {"Ctrl+Backspace", ev("Backspace", "Backspace", C), 0x0E7F},
    {"Alt+Backspace", ev("Backspace", "Backspace", A), 0x0E00},
    {"Tab", ev("Tab", "Tab"), 0x0F09},
    {"Shift+Tab", ev("Tab", "Tab", S), 0x0F00},
    {"Ctrl+Tab", ev("Tab", "Tab", C), 0x9400},
    {"Esc", ev("Escape", "Escape"), 0x011B},
    {"Alt+Esc", ev("Escape", "Escape", A), 0x0100},
    // The cursor block, alone and with the modifiers.
    {"Up", ev("ArrowUp", "ArrowUp"), 0x4800},
    {"Down", ev("ArrowDown", "ArrowDown"), 0x5000},
    {"Left", ev("ArrowLeft", "ArrowLeft"), 0x4B00},
    {"Right", ev("ArrowRight", "ArrowRight"), 0x4D00},
    {"Home", ev("Home", "Home"), 0x4700},
    {"End", ev("End", "End"), 0x4F00},
    {"PgUp", ev("PageUp", "PageUp"), 0x4900},
    {"PgDn", ev("PageDown", "PageDown"), 0x5100},
    {"Insert", ev("Insert", "Insert"), 0x5200},
    {"Delete", ev("Delete", "Delete"), 0x5300},
    {"Shift+Up", ev("ArrowUp", "ArrowUp", S), 0x4800},
    {"Ctrl+Left", ev("ArrowLeft", "ArrowLeft", C), 0x7300},
    {"Ctrl+PgDn", ev("PageDown", "PageDown", C), 0x7600},
    {"Alt+Up", ev("ArrowUp", "ArrowUp", A), 0x9800},
    {"keypad 8, Num Lock off", ev("ArrowUp", "Numpad8"), 0x4800},
    {"keypad 5, Num Lock off", ev("Clear", "Numpad5"), kNone},
    // Function keys.
    {"F1", ev("F1", "F1"), 0x3B00},
    {"F10", ev("F10", "F10"), 0x4400},
    {"F11", ev("F11", "F11"), 0x8500},
    {"F12", ev("F12", "F12"), 0x8600},
    {"Shift+F2", ev("F2", "F2", S), 0x5500},
    {"Ctrl+F3", ev("F3", "F3", C), 0x6000},
    {"Alt+F4", ev("F4", "F4", A), 0x6B00},
    {"Shift+F12", ev("F12", "F12", S), 0x8800},
    {"Alt+F12", ev("F12", "F12", A), 0x8C00},
    // The keypad with Num Lock on keeps its own scan codes.
    {"keypad 7", ev("7", "Numpad7"), 0x4737},
    {"keypad 0", ev("0", "Numpad0"), 0x5230},
    {"keypad +", ev("+", "NumpadAdd"), 0x4E2B},
    {"keypad -", ev("-", "NumpadSubtract"), 0x4A2D},
    {"keypad *", ev("*", "NumpadMultiply"), 0x372A},
    {"keypad /", ev("/", "NumpadDivide"), 0x352F},
    {"keypad .", ev(".", "NumpadDecimal"), 0x532E},
    {"keypad , (a comma layout) as the main comma", ev(",", "NumpadDecimal"), 0x332C},
    // Ctrl+letter and Alt+key by the physical key, in any layout.
    {"Ctrl+A", ev("a", "KeyA", C), 0x1E01},
    {"Ctrl+C", ev("c", "KeyC", C), 0x2E03},
    {"Ctrl+Shift+C", ev("C", "KeyC", S | C), 0x2E03},
    {"Ctrl+С on a Russian layout (KeyC)", ev("с", "KeyC", C), 0x2E03},
    {"Ctrl+2 (NUL)", ev("2", "Digit2", C), 0x0300},
    {"Ctrl+[", ev("[", "BracketLeft", C), 0x1A1B},
    {"Ctrl+1 gives nothing", ev("1", "Digit1", C), kNone},
    {"x", ev("x", "KeyX"), 0x2D78},
    {"Alt+X held", ev("x", "KeyX", A), 0x2D00},
    {"Alt+B on a Russian layout (и on KeyB)", ev("и", "KeyB", A), 0x3000},
    {"Alt+1", ev("1", "Digit1", A), 0x7800},
    {"Alt+0", ev("0", "Digit0", A), 0x8100},
    {"Alt+-", ev("-", "Minus", A), 0x8200},
    {"Alt+=", ev("=", "Equal", A), 0x8300},
    {"Alt+Space", ev(" ", "Space", A), 0x3920},
    {"Alt+keypad 1 (a character by number) gives nothing", ev("1", "Numpad1", A), kNone},
    // AltGr types its character, with Ctrl and Alt reported or not.
    {"AltGr+q on a German layout", ev("@", "KeyQ", C | A | G), 0x0340},
    {"AltGr reported as Ctrl+Alt alone", ev("@", "KeyQ", C | A), 0x0340},
    // Keys that are no key of their own.
    {"Shift alone", ev("Shift", "ShiftLeft", S), kNone},
    {"Control alone", ev("Control", "ControlLeft", C), kNone},
    {"Alt alone", ev("Alt", "AltLeft", A), kNone},
    {"CapsLock", ev("CapsLock", "CapsLock"), kNone},
    {"a dead key", ev("Dead", "BracketRight"), kNone},
    {"an input method at work", ev("Process", "KeyA"), kNone},
    {"an on-screen keyboard's key", ev("Unidentified", ""), kNone},
    {"Meta+C (the system's copy)", ev("c", "KeyC", M), kNone},
    {"ContextMenu", ev("ContextMenu", "ContextMenu"), kNone},
    // Ctrl+Break: Ctrl with the Pause key, named Pause or Cancel; the word
    // 0000h. Pause alone gives no word.
    {"Ctrl+Pause", ev("Pause", "Pause", C), 0x0000},
    {"Ctrl+Pause named Cancel", ev("Cancel", "Pause", C), 0x0000},
    {"Ctrl+Shift+Pause", ev("Cancel", "Pause", C | S), 0x0000},
    {"Pause alone", ev("Pause", "Pause"), kNone},
    {"Shift+Pause", ev("Pause", "Pause", S), kNone},
    {"Meta+Ctrl+Pause (the system's)", ev("Pause", "Pause", C | M), kNone},
};

TEST(WebKeys, KeyboardEventsGiveThePcKeyWords) {
    auto text = [](int w) {
        char s[16] = "none";
        if (w >= 0) std::snprintf(s, sizeof s, "%04X", static_cast<unsigned>(w));
        return std::string(s);
    };
    for (const row& r : kTable) {
        std::optional<std::uint16_t> w = web_keys::word(r.e);
        EXPECT_EQ(text(w ? *w : kNone), text(r.expect)) << r.what;
    }
}

// Each modifier bit the page posts sets its own field of the event, and the
// bit that marks an event as queued sets none.
TEST(WebKeys, EachModifierBitIsItsOwnField) {
    struct bit_row {
        const char* what;
        int mods;
        bool shift, ctrl, alt, meta, altgr;
    };
    const bit_row bits[] = {
        {"none", 0, false, false, false, false, false},
        {"Shift", S, true, false, false, false, false},
        {"Ctrl", C, false, true, false, false, false},
        {"Alt", A, false, false, true, false, false},
        {"Meta", M, false, false, false, true, false},
        {"AltGr", G, false, false, false, false, true},
        {"all, queued", S | C | A | M | G | web_keys::event_queued, true, true, true, true, true},
        {"queued alone", web_keys::event_queued, false, false, false, false, false},
    };
    for (const bit_row& b : bits) {
        SCOPED_TRACE(b.what);
        event e = web_keys::from_page("x", "KeyX", b.mods);
        EXPECT_EQ(e.key, "x");
        EXPECT_EQ(e.code, "KeyX");
        EXPECT_EQ(e.shift, b.shift);
        EXPECT_EQ(e.ctrl, b.ctrl);
        EXPECT_EQ(e.alt, b.alt);
        EXPECT_EQ(e.meta, b.meta);
        EXPECT_EQ(e.altgr, b.altgr);
    }
}

}  // namespace
