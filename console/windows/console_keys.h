// SPDX-License-Identifier: MIT
// Windows console key events -> BIOS key words of a US PC keyboard.
//
// A pure function of one event's fields, so that it can be tested as a table
// on any system. The fields are those of a console KEY_EVENT_RECORD; the flag
// values are the console's documented ones.
#pragma once

#include <cstdint>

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

}  // namespace windows_keys
