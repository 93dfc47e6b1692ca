// SPDX-License-Identifier: MIT
// Gub's Count: asks for a file name and a number N and writes the count file,
// in which every number j from 1 to N is followed by j grunts.
#include "program/gub_isp.h"
#include <cstdlib>

#include "console/console.h"
#include "program/command_line.h"

int main(int argc, char** argv) {
    // --help and --version answer without a terminal; no arguments run the dialogue.
    if (int status = command_line(argc, argv); status >= 0) return status;
    if (!con_open()) return 1;
    // Ends through exit(), not a return: where the program waits for keys
    // through the platform's own event loop (a browser's), a return from
    // main after such a wait is lost without the exit handlers that give the
    // console back.
    std::exit(gub_isp());
}
