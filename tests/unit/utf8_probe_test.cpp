// SPDX-License-Identifier: MIT
// The question a terminal in the C locale is asked: does it decode UTF-8?
#include "console/term/utf8_probe.h"

#include "tests/support/pty.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <string>
#include <thread>

namespace {

TEST(Utf8Probe, FindsTheCursorReport) {
    struct row {
        std::string in;
        int column;
        std::size_t begin, end;
    } rows[] = {
        {"\033[12;2R", 2, 0, 7},
        {"ab\033[1;3Rcd", 3, 2, 8},
        {"\033[A\033[25;80R", 80, 3, 11},  // an arrow typed before the answer
        {"\033[12;", -1, 0, 0},            // not all there yet
        {"\033[12;2", -1, 0, 0},
        {"\033[1;5A", -1, 0, 0},  // Ctrl+Up, no report
        {"\033[?12;2R", -1, 0, 0},
        {"\033[;2R", -1, 0, 0},
        {"", -1, 0, 0},
    };
    for (const row& r : rows) {
        std::size_t b = 0, e = 0;
        EXPECT_EQ(utf8_probe::find_report(r.in, b, e), r.column) << r.in.substr(1);
        if (r.column >= 0) {
            EXPECT_EQ(b, r.begin) << r.in.substr(1);
            EXPECT_EQ(e, r.end) << r.in.substr(1);
        }
    }
}

TEST(Utf8Probe, AsksAndKeepsTheKeysTypedMeanwhile) {
    struct row {
        const char* answer;  // nullptr: the terminal does not answer
        int column;
        bool utf8;
        std::string typed;
    } rows[] = {
        {"x\033[7;2Ry", 2, true, "xy"},  // one column: UTF-8
        {"\033[7;3R", 3, false, ""},     // two columns: the letter was taken as two bytes
        {nullptr, -1, false, ""},
    };
    for (const row& r : rows) {
        support::pty t;
        ASSERT_GE(t.slave, 0);
        std::thread far([&] {
            if (!r.answer) return;
            pollfd p{t.master, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) return;
            t.send(r.answer);
        });
        std::string typed;
        int column = utf8_probe::ask(t.slave, t.slave, typed);
        far.join();
        EXPECT_EQ(column, r.column) << (r.answer ? r.answer + 1 : "(no answer)");
        EXPECT_EQ(utf8_probe::decodes_utf8(column), r.utf8);
        EXPECT_EQ(typed, r.typed);
        EXPECT_EQ(t.written(), std::string(utf8_probe::request) + utf8_probe::cleanup);
    }
}

}  // namespace
