// SPDX-License-Identifier: MIT
// The console's state to change directly, for tests and the fuzz target: they
// set up a page or a queue that the program reaches only through many calls.
// The program reads the state through con() and changes it only through the
// console's calls; the layer check keeps this header out of its layers.
#pragma once

struct con_state;  // console/console.h

con_state& con_for_tests();
