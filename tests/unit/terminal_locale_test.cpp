// SPDX-License-Identifier: MIT
// The charset settled at start: the locale's, and in the C locale what the
// terminal says about UTF-8; the language of the user's texts, by the locale
// alone.
#include "console/term/terminal_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <thread>

#include "console/locale_text.h"
#include "console/term/utf8_probe.h"
#include "tests/support/pty.h"

namespace {

// The terminal's side: answers the question with answer (or not at all)
// and keeps what it was sent, up to the cleanup after the question.
std::string far_side(const support::pty& t, const char* answer) {
    if (!answer) return t.written(2 * utf8_probe::wait_ms, utf8_probe::cleanup);
    std::string sent = t.written(2 * utf8_probe::wait_ms, "\033[6n");
    if (sent.empty()) return sent;
    t.send(answer);
    return sent + t.written(2 * utf8_probe::wait_ms, utf8_probe::cleanup);
}

// Runs settle() in the locale named by LC_ALL, the terminal answering so.
struct settled {
    terminal_locale loc;
    std::string sent;
    bool russian = false;  // the user's texts in that locale
    settled(const char* lc_all, const char* answer) {
        const char* old = std::getenv("LC_ALL");
        std::string saved = old ? old : "";
        setenv("LC_ALL", lc_all, 1);
        support::pty t;
        std::thread far([&] { sent = far_side(t, answer); });
        loc.settle(t.slave, t.slave, charset::vt100_acsc);
        far.join();
        russian = con_locale_russian();
        if (old) setenv("LC_ALL", saved.c_str(), 1);
        else unsetenv("LC_ALL");
        std::setlocale(LC_CTYPE, "C");
    }
};

TEST(TerminalLocale, OnlyTheCLocaleAsksTheTerminal) {
    struct row {
        const char* lc_all;
        const char* answer;  // nullptr: no answer
        bool asked;
        charset::kind kind;
        bool russian;  // the texts for the user follow the locale alone
    } rows[] = {
        {"C.UTF-8", "\033[1;2R", false, charset::kind::utf8, true},
        {"C", "\033[1;2R", true, charset::kind::utf8, false},               // one column: UTF-8
        {"POSIX", "\033[1;3R", true, charset::kind::ascii, false},          // two columns
        {"C", nullptr, true, charset::kind::ascii, false},                  // no answer
        {"xx_NO.SUCH-LOCALE", nullptr, true, charset::kind::ascii, false},  // falls back to C
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.lc_all);
        settled s(r.lc_all, r.answer);
        EXPECT_EQ(s.loc.asked(), r.asked);
        EXPECT_EQ(s.sent.find("\033[6n") != std::string::npos, r.asked) << s.sent;
        if (r.asked) {
            EXPECT_EQ(s.sent, std::string(utf8_probe::request) + utf8_probe::cleanup);
        }
        EXPECT_EQ(s.loc.chars().what(), r.kind);
        EXPECT_EQ(s.russian, r.russian);
        // File names follow: a Cyrillic name only where UTF-8 was settled.
        std::string path;
        EXPECT_EQ(charset::file_system_name("\x84", path), r.kind == charset::kind::utf8);
    }
}

TEST(TerminalLocale, AnAnswerAfterTheWaitIsNoKey) {
    settled s("C", nullptr);
    std::string in = "a\033[12;3Rb";
    std::uint8_t buf[32];
    std::memcpy(buf, in.data(), in.size());
    std::size_t n = s.loc.drop_late_report(buf, in.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "ab");
    // Only once: later bytes of that form are keys (Alt+F3 on some terminals).
    std::memcpy(buf, in.data(), in.size());
    EXPECT_EQ(s.loc.drop_late_report(buf, in.size()), in.size());

    // A terminal that answered in time: nothing is taken out.
    settled answered("C", "\033[1;2R");
    std::memcpy(buf, in.data(), in.size());
    EXPECT_EQ(answered.loc.drop_late_report(buf, in.size()), in.size());
}

}  // namespace
