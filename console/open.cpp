// SPDX-License-Identifier: MIT
// Opening and closing the platform's backend. Apart from the rest of the
// console, so that programs and tests that never open it (they put a backend
// of their own in front) need no platform backend to link.
#include <cstdlib>

#include "console/console.h"

namespace {

void close_at_exit() { con_close(); }

}  // namespace

bool con_open() {
    con_backend& b = con_platform_backend();
    if (con_get_backend() == &b) return true;
    if (!b.open()) return false;
    con_set_backend(&b);
    static bool registered = false;
    if (!registered) {
        std::atexit(close_at_exit);
        registered = true;
    }
    return true;
}

void con_close() {
    con_backend* b = con_get_backend();
    if (!b) return;
    con_show();
    con_set_backend(nullptr);
    b->close();
}
