/*
 * Stands in for a terminal backend: opening always fails with a message.
 */
#include "term_backend.h"

#include <cstdio>

bool term_open() {
    std::fputs("gub_isp: the terminal backend is not built yet\n", stderr);
    return false;
}

void term_close() {}
