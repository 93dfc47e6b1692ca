// SPDX-License-Identifier: MIT
// Browser keyboard events -> BIOS key words of a US PC keyboard; the
// page's pointer events, posted the same way, -> the console's mouse events.
//
// A pure function of one event's fields, so that it can be tested as a table
// on any system. The fields are those of a KeyboardEvent: `key` (what the key
// types in the user's layout, or its name) and `code` (the physical key, by
// its place on a US keyboard). Text that arrives from an input method or an
// on-screen keyboard comes as an event with that text as its key and no code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/backend.h"

namespace web_keys {

struct event {
    std::string_view key;   // KeyboardEvent.key, UTF-8
    std::string_view code;  // KeyboardEvent.code; empty for typed text
    bool shift = false, ctrl = false, alt = false, meta = false;
    bool altgr = false;  // getModifierState("AltGraph")
};

// The modifier bits of a key event as the page posts them to the Worker and
// web_next_event (web_lib.js) hands them to the backend: written here once,
// the page's and the Worker's JavaScript pointing here.
enum modifier : int {
    mod_shift = 1 << 0,
    mod_ctrl = 1 << 1,
    mod_alt = 1 << 2,
    mod_meta = 1 << 3,
    mod_altgr = 1 << 4,  // getModifierState("AltGraph")
};
// Set by web_next_event beside the modifier bits, so that an event without
// modifiers is told from none queued (0).
constexpr int event_queued = 1 << 8;

// The event of the page's key, code and modifier bits.
event from_page(std::string_view key, std::string_view code, int mods);

// A pointer event over the page's screen comes as a key event of its own:
// key kMouseKey (the name of no key of a keyboard) and code
// "KIND BUTTON X Y", with the modifier bits of a key event:
//   KIND    press, release, wheel-up or wheel-down;
//   BUTTON  left, middle, right, or none (the wheel; a release that does
//           not say its button);
//   X Y     the cell, 0-based, of the 80x25 screen (negative or beyond it
//           when off the screen), in decimal.
// For example {key: "Mouse", code: "press left 30 11", mods: 0}.
inline constexpr std::string_view kMouseKey = "Mouse";
// The mouse event of the page's key, code and modifier bits; none when they
// are no mouse event of that form (they may be a key's).
std::optional<con_mouse> mouse_from_page(std::string_view key, std::string_view code, int mods);

// The key word of the event (Ctrl+Break: 0000h, as the BIOS stores it), or
// none when it is no key of its own (a modifier alone, a dead key, a
// character without a code page 866 form, a key the PC keyboard has no word
// for).
std::optional<std::uint16_t> word(const event& e);

}  // namespace web_keys
