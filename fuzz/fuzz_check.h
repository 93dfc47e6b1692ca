// SPDX-License-Identifier: MIT
// A check inside a fuzz target: a failed one reports what broke and aborts,
// which libFuzzer records as a crash together with the input. A file size
// limit the target set for its files is lifted first, so that the report
// reaches a log file of any length.
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond, ...)                                                               \
    do {                                                                                    \
        if (!(cond)) {                                                                      \
            const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};                           \
            setrlimit(RLIMIT_FSIZE, &unlimited);                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, #cond); \
            std::fprintf(stderr, __VA_ARGS__);                                              \
            std::fprintf(stderr, "\n");                                                     \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)
