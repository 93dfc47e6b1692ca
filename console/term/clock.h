// SPDX-License-Identifier: MIT
// The terminal side's clock: milliseconds of the monotonic clock, for key
// timeouts and waits for the terminal's answers.
#pragma once

#include <cstdint>

namespace term_clock {

std::int64_t now_ms();

}  // namespace term_clock
