// SPDX-License-Identifier: MIT
#include "console/dos/multiplex.h"

// Keeps AH and clears AL, so AX 1687h comes back as 1600h.
std::uint16_t dos_multiplex(std::uint16_t ax) { return static_cast<std::uint16_t>(ax & 0xFF00); }
