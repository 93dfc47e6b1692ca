// SPDX-License-Identifier: MIT
// The DOS multiplex interrupt (2Fh).
#pragma once

#include <cstdint>

// Takes AX and returns AX as the call leaves it. No multitasking host and no
// resident program answers here, so every installation check reports "not
// installed" (AL = 00h).
std::uint16_t dos_multiplex(std::uint16_t ax);
