// SPDX-License-Identifier: MIT
// The console's state to change directly, for tests and the fuzz target: they
// set up a page or a queue that the program reaches only through many calls.
// The program reads the state through con() and changes it only through the
// console's calls; the layer check keeps this header out of its layers.
#pragma once

#include <chrono>

struct con_state;  // console/console.h

con_state& con_for_tests();

// The clock the console reads for its showing rhythm during long work, so
// that a test can step it; nullptr puts the real clock back.
void con_set_clock_for_tests(std::chrono::steady_clock::time_point (*now)());
