// SPDX-License-Identifier: MIT
// The program's body, callable against any console backend.
#pragma once

// Reads the count N as echoed digits ended by Enter; never returns 0.
int get_keys();

// The whole program: welcome, runs of the count, farewell. Returns the exit
// status of the normal end (0); failure paths leave through con_exit.
int gub_isp();
