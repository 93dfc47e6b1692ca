// The program in a browser's Worker. main() must not return: once it has
// slept (waiting for a key), its return would be lost without running the
// exit handlers that give the console back, so it ends through exit().
#include <cstdlib>

#include "console/console.h"

int gub_isp();

int main() {
    if (!con_open()) return 1;
    std::exit(gub_isp());
}
