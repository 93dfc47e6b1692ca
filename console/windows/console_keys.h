// SPDX-License-Identifier: MIT
// Windows console key events -> BIOS key words of a US PC keyboard, and
// mouse events -> the console's mouse events.
//
// Pure functions of one event's fields, so that they can be tested as tables
// on any system. The fields are those of a console KEY_EVENT_RECORD and
// MOUSE_EVENT_RECORD; the flag values are the console's documented ones.
#pragma once

#include <cstdint>
#include <vector>

#include "console/backend.h"

namespace windows_keys {

// dwControlKeyState bits.
constexpr std::uint32_t right_alt = 0x0001;
constexpr std::uint32_t left_alt = 0x0002;
constexpr std::uint32_t right_ctrl = 0x0004;
constexpr std::uint32_t left_ctrl = 0x0008;
constexpr std::uint32_t shift = 0x0010;
constexpr std::uint32_t enhanced = 0x0100;

struct event {
    bool down = true;
    std::uint16_t vk = 0;     // virtual-key code
    std::uint16_t scan = 0;   // the keyboard's scan code
    char16_t ch = 0;          // the UTF-16 character typed, 0 for none
    std::uint32_t state = 0;  // control key state
};

// The key word of the event, or 0 when it is no key of its own (a key
// release, a modifier alone, a character without a code page 866 form).
std::uint16_t word(const event& e);

// dwButtonState bits: the buttons held.
constexpr std::uint32_t button_left = 0x0001;    // FROM_LEFT_1ST_BUTTON_PRESSED
constexpr std::uint32_t button_right = 0x0002;   // RIGHTMOST_BUTTON_PRESSED
constexpr std::uint32_t button_middle = 0x0004;  // FROM_LEFT_2ND_BUTTON_PRESSED
// dwEventFlags.
constexpr std::uint32_t mouse_moved = 0x0001;
constexpr std::uint32_t double_click = 0x0002;
constexpr std::uint32_t mouse_wheeled = 0x0004;
constexpr std::uint32_t mouse_hwheeled = 0x0008;

struct mouse_record {
    std::uint32_t buttons = 0;  // dwButtonState (the wheel's turn in its high word)
    std::uint32_t flags = 0;    // dwEventFlags
    std::uint32_t state = 0;    // dwControlKeyState
    int x = 0, y = 0;           // dwMousePosition, less the window's top-left corner
};

// The console's mouse events of one record, appended to out: a press or a
// release for each button whose state changed since the buttons `held`
// (which is brought up to date), the vertical wheel's turn. Clicks are
// counted by the program, never from the console's double-click flag;
// movement alone and the horizontal wheel give nothing.
void mouse_events(const mouse_record& r, std::uint32_t& held, std::vector<con_mouse>& out);

}  // namespace windows_keys
