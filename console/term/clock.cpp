// SPDX-License-Identifier: MIT
#include "console/term/clock.h"

#include <time.h>

namespace term_clock {

std::int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast widens before multiplying; the division rounds down: 2 s, 1999999 ns gives 2001.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace term_clock
