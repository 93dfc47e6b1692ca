// The program in a browser's Worker. main() must not return: once it has
// slept (waiting for a key), its return would be lost without running the
// exit handlers that give the console back, so it ends through exit().
#include <cstdlib>

#include "console/console.h"

// The program's entry, as the platform calls it (as a C runtime calls main).
int gub_isp();

int main() {
    if (!con_open()) return 1;
    std::exit(gub_isp());
}
