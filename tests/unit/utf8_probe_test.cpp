// The question a terminal in the C locale is asked: does it decode UTF-8?
#include "console/term/utf8_probe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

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
        {"\033[1;5A", -1, 0, 0},           // Ctrl+Up, no report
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

// A pseudo-terminal whose far side answers as told.
struct pty {
    int master = -1, slave = -1;
    pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
    }
    ~pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    // Everything the program wrote, read until quiet.
    std::string written() const {
        std::string s;
        char buf[256];
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, 50) > 0) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            s.append(buf, static_cast<std::size_t>(n));
        }
        return s;
    }
};

TEST(Utf8Probe, AsksAndKeepsTheKeysTypedMeanwhile) {
    struct row {
        const char* answer;  // nullptr: the terminal does not answer
        int column;
        bool utf8;
        std::string typed;
    } rows[] = {
        {"x\033[7;2Ry", 2, true, "xy"},  // one column: UTF-8
        {"\033[7;3R", 3, false, ""},    // two columns: the letter was taken as two bytes
        {nullptr, -1, false, ""},
    };
    for (const row& r : rows) {
        pty t;
        ASSERT_GE(t.slave, 0);
        std::thread far([&] {
            if (!r.answer) return;
            pollfd p{t.master, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) return;
            std::string a = r.answer;
            ssize_t n = ::write(t.master, a.data(), a.size());
            (void)n;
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
