// Helpers for the dialogue tests of the program: a model of the screen built
// from the windows the program should show, a backend that can also catch the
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

namespace dlg {

// The screen a test expects: cells, console cursor and its visibility.
struct picture {
    std::uint8_t page[CON_PAGE_BYTES];
    int cur_x = 0, cur_y = 0;  // 0-based
    bool cur_visible = false;

    // Every cell the same.
    static picture filled(std::uint8_t ch, std::uint8_t attr) {
        picture p;
        for (int n = 0; n < CON_CELLS; ++n) {
            p.page[2 * n] = ch;
            p.page[2 * n + 1] = attr;
        }
        return p;
    }
    // The shaded desktop.
    static picture desktop() { return filled(0xB0, 0x71); }

    picture& cell(int x, int y, std::uint8_t ch, std::uint8_t attr) {
        page[(y * CON_COLS + x) * 2] = ch;
        page[(y * CON_COLS + x) * 2 + 1] = attr;
        return *this;
    }
    // A code page 866 text from (x, y) along the row.
    picture& text(int x, int y, const char* s, std::uint8_t attr) {
        for (int i = 0; s[i]; ++i) cell(x + i, y, static_cast<std::uint8_t>(s[i]), attr);
        return *this;
    }
    // Blanks in attr over columns x0..x1 of row y.
    picture& blank(int x0, int x1, int y, std::uint8_t attr) {
        for (int x = x0; x <= x1; ++x) cell(x, y, ' ', attr);
        return *this;
    }
    // A shown window: its rectangle cleared to attr, with a single-line frame
    // unless framed is false.
    picture& window(int x1, int y1, int x2, int y2, std::uint8_t attr, bool framed = true) {
        for (int y = y1; y <= y2; ++y) blank(x1, x2, y, attr);
        if (!framed) return *this;
        for (int x = x1 + 1; x < x2; ++x) cell(x, y1, 0xC4, attr).cell(x, y2, 0xC4, attr);
        for (int y = y1 + 1; y < y2; ++y) cell(x1, y, 0xB3, attr).cell(x2, y, 0xB3, attr);
        cell(x1, y1, 0xDA, attr).cell(x2, y1, 0xBF, attr);
        cell(x1, y2, 0xC0, attr).cell(x2, y2, 0xD9, attr);
        return *this;
    }
    // Text written to standard output: from the cursor on, each character
    // keeping the attribute of its cell, wrapping to the next row after
    // column 79; the cursor moves on.
    picture& print(const char* s) {
        for (; *s; ++s) {
            page[(cur_y * CON_COLS + cur_x) * 2] = static_cast<std::uint8_t>(*s);
            if (++cur_x == CON_COLS) {
                cur_x = 0;
                ++cur_y;
            }
        }
        return *this;
    }
    picture& cursor(int x, int y, bool visible) {
        cur_x = x;
        cur_y = y;
        cur_visible = visible;
        return *this;
    }
};

inline std::string show_cell(std::uint8_t ch, std::uint8_t attr) {
    char buf[8];
    std::string s = "'";
    char32_t cp = cp866::to_unicode[ch];
    s.append(buf, static_cast<std::size_t>(cp866::put_utf8(cp ? cp : U' ', buf)));
    std::snprintf(buf, sizeof buf, "'/%02Xh", attr);
    return s + buf;
}

// The screen matches the picture cell by cell, cursor included; a failure
// lists the first cells that differ.
inline ::testing::AssertionResult same_screen(const con_snapshot& got, const picture& want) {
    std::ostringstream out;
    int diffs = 0;
    for (int n = 0; n < CON_CELLS; ++n) {
        std::uint8_t gc = got.page[2 * n], ga = got.page[2 * n + 1];
        std::uint8_t wc = want.page[2 * n], wa = want.page[2 * n + 1];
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
    return ::testing::AssertionFailure() << "screen differs:" << msg << "\n" << [&] {
        std::string rows;
        for (int y = 0; y < CON_ROWS; ++y) rows += "  |" + got.row(y) + "|\n";
        return rows;
    }();
}

// The test backend that can also catch the screen at the moment a given cell
// first holds a given character and attribute, for the screens the program
// shows without waiting for a key (the filled progress bar).
class watch_backend : public test_backend {
public:
    void catch_when(int x, int y, std::uint8_t ch, std::uint8_t attr) {
        x_ = x;
        y_ = y;
        ch_ = ch;
        attr_ = attr;
        caught.reset();
    }
    std::optional<con_snapshot> caught;

    void touched() override {
        if (caught || x_ < 0) return;
        const std::uint8_t* c = &con().page[(y_ * CON_COLS + x_) * 2];
        if (c[0] == ch_ && c[1] == attr_) caught = con_snap();
    }

    // The wait for the next batch added to the script: waits[at()] is the
    // screen the program showed when it asked for that batch.
    std::size_t at() const { return batches_left(); }

private:
    int x_ = -1, y_ = 0;
    std::uint8_t ch_ = 0, attr_ = 0;
};

// Runs each test in a fresh directory of its own and removes it afterwards.
class in_scratch_dir : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::string tmpl = (std::filesystem::temp_directory_path() / "gub_dialog_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir_, ec);
    }

    // Names of the entries in the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::filesystem::path old_, dir_;
};

// The whole content of a file, or nothing when it cannot be read.
inline std::optional<std::string> file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// What the count file for n holds: the header line, then for every j the
// number and j grunts, 26 to a line, every line ended by CR LF.
inline std::string count_bytes(int n) {
    std::string s = "File was created by ~Gub's Count~\r\n";
    for (int j = 1; j <= n; ++j) {
        s += std::to_string(j) + "\r\n";
        for (int m = 0; m < j; ++m) {
            if (m > 0 && m % 26 == 0) s += "\r\n";
            s += "\x83\x9B ";
        }
        s += "\r\n";
    }
    return s;
}

}  // namespace dlg
