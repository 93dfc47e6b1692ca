// SPDX-License-Identifier: MIT
// Helpers for the dialogue tests of the program: the screen compared with a
// picture of tests/support/screens.h, a backend that can also catch the
// screen between two waits, a working directory of its own for each test and
// the bytes a count file should hold.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp866.h"
#include "console/testing/test_backend.h"
#include "tests/support/count_oracle.h"
#include "tests/support/screens.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8.h"

namespace dlg {

using screens::picture;

inline std::string show_cell(std::uint8_t ch, std::uint8_t attr) {
    char buf[8];
    char32_t cp = cp866::to_unicode[ch];
    std::snprintf(buf, sizeof buf, "'/%02Xh", attr);
    return "'" + support::utf8(cp ? cp : U' ') + buf;
}

// The code page 866 byte the console holds for a character of a picture.
inline std::uint8_t cp866_of(char32_t c) {
    int b = cp866::from_unicode(c);
    if (b < 0) ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " has no code page 866 byte";
    return static_cast<std::uint8_t>(b);
}

// The screen matches the picture cell by cell, cursor included; a failure
// lists the first cells that differ.
inline ::testing::AssertionResult same_screen(const con_snapshot& got, const picture& want) {
    std::ostringstream out;
    int diffs = 0;
    for (int n = 0; n < CON_CELLS; ++n) {
        std::uint8_t gc = got.page[2 * n], ga = got.page[2 * n + 1];
        std::uint8_t wc = cp866_of(want.ch[n]), wa = want.attr[n];
        if (gc == wc && ga == wa) continue;
        if (++diffs <= 12)
            out << "\n  (" << n % CON_COLS << ", " << n / CON_COLS << "): " << show_cell(gc, ga)
                << ", expected " << show_cell(wc, wa);
    }
    if (diffs > 12) out << "\n  ... " << diffs << " cells differ in all";
    if (got.cur_x != want.cur_x || got.cur_y != want.cur_y || got.cur_visible != want.cur_visible)
        out << "\n  cursor at (" << got.cur_x << ", " << got.cur_y << ")"
            << (got.cur_visible ? " visible" : " hidden") << ", expected (" << want.cur_x << ", "
            << want.cur_y << ")" << (want.cur_visible ? " visible" : " hidden");
    std::string msg = out.str();
    if (msg.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "screen differs:" << msg << "\n"
                                         << [&] {
                                                std::string rows;
                                                for (int y = 0; y < CON_ROWS; ++y)
                                                    rows += "  |" + got.row(y) + "|\n";
                                                return rows;
                                            }();
}

// The test backend that can also catch the screen at the moment a given cell
// first holds a given character and attribute, for the screens the program
// shows without waiting for a key (the filled progress bar).
class watch_backend : public test_backend {
public:
    // Looks only from the wait `from_wait` on (waits[from_wait] taken).
    void catch_when(int x, int y, std::uint8_t ch, std::uint8_t attr, std::size_t from_wait = 0) {
        x_ = x;
        y_ = y;
        ch_ = ch;
        attr_ = attr;
        from_ = from_wait;
        caught.reset();
    }
    std::optional<con_snapshot> caught;

    void changed(con_page page, const con_cursor& cursor) override {
        if (caught || x_ < 0 || waits.size() <= from_) return;
        const std::uint8_t* c = &page[(y_ * CON_COLS + x_) * 2];
        if (c[0] == ch_ && c[1] == attr_) caught = con_snap(page, cursor);
    }

    // The wait for the next batch added to the script: waits[at()] is the
    // screen the program showed when it asked for that batch.
    std::size_t at() const { return batches_left(); }

private:
    int x_ = -1, y_ = 0;
    std::uint8_t ch_ = 0, attr_ = 0;
    std::size_t from_ = 0;
};

// Runs each test in a fresh directory of its own and removes it afterwards.
class in_scratch_dir : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(old_); }

    // Names of the entries in the directory, sorted.
    std::vector<std::string> entries() const { return dir_.entries(); }

    support::temp_dir dir_{"gub_dialog"};
    std::filesystem::path old_;
};

// The whole content of a file, or nothing when it cannot be read.
inline std::optional<std::string> file_bytes(const std::string& path) {
    // The path is UTF-8, also where the system's narrow names are not.
    std::ifstream f(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    if (!f) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

using oracle::count_bytes;

}  // namespace dlg
