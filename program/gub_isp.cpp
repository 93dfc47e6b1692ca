// Gub's Count: asks for a file name and a number N and writes the count file,
// in which every number j from 1 to N is followed by j grunts.
#include "program/gub_isp.h"
#include "console/console.h"
#include "program/command_line.h"

int main(int argc, char** argv) {
    // --help and --version answer without a terminal; no arguments run the dialogue.
    if (int status = command_line(argc, argv); status >= 0) return status;
    if (!con_open()) return 1;
    return gub_isp();
}
