// SPDX-License-Identifier: MIT
// The console backend on a POSIX terminal. con_platform_backend() runs on
// /dev/tty.
#pragma once

#include "console/backend.h"

// The same backend on descriptors that are already open (a pty in tests):
// keys are read from in, the page is written to out, and in is the terminal
// whose modes are set. in < 0: /dev/tty again.
con_backend& term_backend_on(int in, int out);
