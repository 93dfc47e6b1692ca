// SPDX-License-Identifier: MIT
// Small helpers shared by the console, window, line-input and menu tests.
// Include it first: my.h, which keeps POSIX's int pause(void) of <unistd.h>
// out of the way of the toolkit's void pause(), has to come before anything
// else that brings in <unistd.h> (GoogleTest does).
#pragma once

#include "include/my.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/test_access.h"
#include "console/testing/test_backend.h"

namespace tk {

// Runs body on a fresh console with b's key script; the program's exit is
// caught. The body must run to its end: an exit or a break inside it fails
// the test at the caller's line, for a test may not lose its later checks to
// an exit nobody looks at. A test that expects an end uses run_ending.
inline con_run_result run_ending(test_backend& b, const std::function<void()>& body) {
    return con_test_run(b, [&] {
        body();
        return 0;
    });
}
inline con_run_result run_ending(const std::function<void()>& body) {
    test_backend b;
    return run_ending(b, body);
}

inline con_run_result run(test_backend& b, const std::function<void()>& body,
                          const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    con_run_result r = run_ending(b, body);
    if (r.exited || r.interrupted)
        ADD_FAILURE_AT(file, line) << "the body did not run to its end: "
                                   << (r.interrupted ? "interrupted" : "exit") << " with status " << r.status;
    return r;
}
inline con_run_result run(const std::function<void()>& body, const char* file = __builtin_FILE(),
                          int line = __builtin_LINE()) {
    test_backend b;
    return run(b, body, file, line);
}

// Fills the page with a pattern in which neighbouring cells, and cells one
// row apart, differ in character and in attribute, so a cell put back in the
// wrong place shows. The characters are shading and box pieces (B0h..DFh),
// never found in texts, so any text written over them changes every cell.
inline void fill_pattern() {
    for (int n = 0; n < CON_CELLS; ++n) {
        con_for_tests().page[2 * n] = static_cast<std::uint8_t>(0xB0 + n % 48);
        con_for_tests().page[2 * n + 1] = static_cast<std::uint8_t>(n % 251);
    }
}

inline std::uint8_t ch(int x, int y) { return con().page[(y * CON_COLS + x) * 2]; }
inline std::uint8_t attr(int x, int y) { return con().page[(y * CON_COLS + x) * 2 + 1]; }

// Columns x0..x1 of row y as UTF-8.
inline std::string text(int x0, int x1, int y) { return con_snap().text(x0, x1, y); }

// Numbers of the cells whose character or attribute differ.
inline std::vector<int> changed_cells(const con_snapshot& a, const con_snapshot& b) {
    std::vector<int> out;
    for (int n = 0; n < CON_CELLS; ++n)
        if (a.page[2 * n] != b.page[2 * n] || a.page[2 * n + 1] != b.page[2 * n + 1]) out.push_back(n);
    return out;
}

inline std::vector<int> cells_of_row(int x0, int x1, int y) {
    std::vector<int> out;
    for (int x = x0; x <= x1; ++x) out.push_back(y * CON_COLS + x);
    return out;
}

// Every cell of columns x0..x1 of row y has attribute a.
inline ::testing::AssertionResult row_attr(int x0, int x1, int y, int a) {
    for (int x = x0; x <= x1; ++x)
        if (attr(x, y) != a)
            return ::testing::AssertionFailure()
                   << "cell (" << x << ", " << y << ") has attribute " << int(attr(x, y)) << ", not " << a;
    return ::testing::AssertionSuccess();
}

// Records the size of every nothrow array allocation (the save areas of
// windows and menus come from there) and can make the next ones fail.
// Defined in window_test.cpp.
struct alloc_probe {
    static std::size_t last_size;
    static bool fail;
};

// Makes nothrow array allocations fail for its lifetime.
struct alloc_failure {
    alloc_failure() { alloc_probe::fail = true; }
    ~alloc_failure() { alloc_probe::fail = false; }
};

}  // namespace tk
