// Gub's Count: asks for a file name and a number N and writes the count file,
// in which every number j from 1 to N is followed by j grunts.
#include "gub_isp.h"
#include "command_line.h"
#include "console/console.h"
#include "count_file.h"

int main(int argc, char** argv) {
    // --help and --version answer without a terminal; no arguments run the dialogue.
    if (int status = command_line(argc, argv); status >= 0) return status;
    // A count cut short by a signal or a lost terminal keeps no blocks
    // reserved past its end.
    con_set_fatal_cleanup(count_stream::give_back_reserved);
    if (!con_open()) return 1;
    return gub_isp();
}
