// SPDX-License-Identifier: MIT
// The terminal console seen through con_probe: glyphs, colours, keys, long
// work, stop and continue, hang-up.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "console/cp866.h"
#include "tests/e2e/harness/luit.h"
#include "tests/e2e/harness/page.h"
#include "tests/e2e/harness/tmux.h"
#include "tests/support/process.h"
#include "tests/support/utf8.h"

namespace {

using namespace e2e;

const std::string kProbe = CON_PROBE_PATH;

using support::utf8;

bool probe_ready(const screen& s) { return s.text(17).rfind("keys: 0", 0) == 0; }

std::string count_line(unsigned n) { return "keys: " + std::to_string(n); }

// Waits until the probe has read n keys in all; its last words then.
std::string words_after(const session& s, unsigned n) {
    screen sc;
    bool ok = s.wait_for([&](const screen& x) { return x.text(17).rfind(count_line(n) + " ", 0) == 0; },
                         kDeadline, &sc);
    if (!ok) {
        ADD_FAILURE() << "the probe did not get " << n << " keys\n" << sc.dump();
        return "";
    }
    std::string w = sc.text(18);
    while (!w.empty() && w.back() == ' ') w.pop_back();
    return w;
}

// The last n words of a row of words.
std::string tail_words(const std::string& row, std::size_t n) {
    std::size_t pos = row.size();
    for (std::size_t i = 0; i < n && pos != std::string::npos && pos > 0; ++i) pos = row.rfind(' ', pos - 1);
    return pos == std::string::npos ? row : row.substr(pos + 1);
}

}  // namespace

TEST(Probe, AllGlyphsAsUnicode) {
    SKIP_WITHOUT_TMUX();
    session s(session::quote(kProbe));
    screen sc;
    ASSERT_TRUE(s.wait_for(probe_ready, kDeadline, &sc)) << sc.dump();
    for (int b = 0; b < 256; ++b) {
        char32_t cp = cp866::to_unicode[b];
        if (cp == 0) cp = ' ';
        EXPECT_EQ(sc.at(b % 16, b / 16).ch, utf8(cp)) << "byte " << b;
        EXPECT_EQ(cga_attr(sc.at(b % 16, b / 16)), 0x07) << "byte " << b;
    }
    // Nothing around the grid was shifted by any glyph.
    EXPECT_EQ(sc.text(16, 19, 0), "    ");
    EXPECT_EQ(sc.at(20, 0).ch, "#");
    EXPECT_TRUE(sc.cursor_visible);
    EXPECT_EQ(sc.cursor_x, 40);
    EXPECT_EQ(sc.cursor_y, 20);
}

// The terminal numbers of the harness's CGA palette are the ones its RGB
// triples call for: the nearest xterm-256 entry, and the ANSI colour of the
// same hue (a channel is on from AAh; bright with an FFh channel, or 555555h;
// brown counts as dark yellow).
TEST(CgaPalette, TerminalNumbersFollowTheRgb) {
    auto level = [](int i) { return i == 0 ? 0 : 55 + 40 * i; };
    auto xterm_rgb = [&](int n, int& r, int& g, int& b) {
        if (n >= 232) {
            r = g = b = 8 + 10 * (n - 232);
        } else {
            r = level((n - 16) / 36);
            g = level((n - 16) / 6 % 6);
            b = level((n - 16) % 6);
        }
    };
    for (const cga_colour& c : kCgaPalette) {
        SCOPED_TRACE(c.name);
        int best = -1, best_d = 1 << 30;
        for (int n = 16; n < 256; ++n) {
            int r, g, b;
            xterm_rgb(n, r, g, b);
            int d = (r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b);
            if (d < best_d) best = n, best_d = d;
        }
        EXPECT_EQ(c.xterm256, best);
        bool bright =
            c.r == 0xFF || c.g == 0xFF || c.b == 0xFF || (c.r == 0x55 && c.g == 0x55 && c.b == 0x55);
        int green =
            c.r == 0xAA && c.g == 0x55 && c.b == 0 ? 0xAA : c.g;  // brown: dark yellow, its green halved
        int ansi = (c.r >= 0xAA ? 1 : 0) | (green >= 0xAA ? 2 : 0) | (c.b >= 0xAA ? 4 : 0) | (bright ? 8 : 0);
        EXPECT_EQ(c.ansi, ansi);
    }
}

struct colour_case {
    const char* name;
    const char* term;
    const char* colorterm;
    bool palette256;
};

class ProbeColours : public ::testing::TestWithParam<colour_case> {};

TEST_P(ProbeColours, AllSixteenByEight) {
    SKIP_WITHOUT_TMUX();
    const colour_case& c = GetParam();
    options o;
    o.term = c.term;
    if (*c.colorterm) o.env.push_back(std::string("COLORTERM=") + c.colorterm);
    session s(session::quote(kProbe), o);
    screen sc;
    ASSERT_TRUE(s.wait_for(probe_ready, kDeadline, &sc)) << sc.dump();
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            const cell& k = sc.at(20 + fg, bg);
            EXPECT_EQ(cga_attr(k), bg * 16 + fg) << "fg " << fg << " bg " << bg;
            if (c.palette256) EXPECT_TRUE(k.fg >= 16 && k.bg >= 16) << "fg " << fg << " bg " << bg;
            else EXPECT_TRUE(k.fg < 16 && k.bg < 8) << "fg " << fg << " bg " << bg;
        }
    // The blink bit is never shown.
    for (int bg = 0; bg < 8; ++bg) {
        const cell& k = sc.at(20 + bg, 9);
        EXPECT_EQ(cga_attr(k), bg * 16 + 14);
        EXPECT_FALSE(k.blink);
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, ProbeColours,
                         ::testing::Values(colour_case{"tmux256", "tmux-256color", "", true},
                                           colour_case{"xterm256", "xterm-256color", "", true},
                                           colour_case{"screen", "screen", "", false},
                                           colour_case{"xterm", "xterm", "", false},
                                           colour_case{"xtermTruecolor", "xterm", "truecolor", true}),
                         [](const ::testing::TestParamInfo<colour_case>& i) {
                             return std::string(i.param.name);
                         });

// The C locale on a terminal without UTF-8 (luit for ISO 8859-1): the
// terminal's own characters, its line drawing, ASCII stand-ins.
TEST(Probe, FallbackGlyphsOutsideUtf8) {
    SKIP_WITHOUT_TMUX();
    if (luit_program().empty()) GTEST_SKIP() << "luit is not installed (Debian: luit)";
    options o;
    o.lang = "C";
    o.wrapper = luit_wrapper("ISO8859-1");
    session s(session::quote(kProbe), o);
    screen sc;
    ASSERT_TRUE(s.wait_for(probe_ready, kDeadline, &sc)) << sc.dump();
    const std::set<std::string> lines = {"─", "│", "┌", "┐", "└", "┘", "├", "┤", "┬", "┴", "┼"};
    for (int b = 0; b < 256; ++b) {
        char32_t cp = cp866::to_unicode[b];
        const std::string& got = sc.at(b % 16, b / 16).ch;
        if (cp == 0) EXPECT_EQ(got, " ");
        else if (cp < 0x80 && b != 0x7F)
            EXPECT_EQ(got, std::string(1, static_cast<char>(cp))) << "byte " << b;
        else if (cp >= 0x2500 && cp <= 0x256C) EXPECT_TRUE(lines.count(got)) << "byte " << b << ": " << got;
        else if (cp >= 0x0410 && cp <= 0x044F) EXPECT_TRUE(got.size() == 1 && got[0] > 0x20) << "byte " << b;
        else
            EXPECT_TRUE((got.size() == 1 && got[0] >= 0x20 && got[0] < 0x7F) || got == "▒" || got == "█" ||
                        got == "°" || got == "·" || got == "§" || got == "¶" || got == "¤" || got == "\u00A0")
                << "byte " << b << ": " << got;
    }
    EXPECT_EQ(sc.at(0xC4 % 16, 0xC4 / 16).ch, "─");
    EXPECT_EQ(sc.at(0xB3 % 16, 0xB3 / 16).ch, "│");
    EXPECT_EQ(sc.at(0xDA % 16, 0xDA / 16).ch, "┌");
    // The three shades stay apart.
    EXPECT_EQ(sc.at(0xB0 % 16, 0xB0 / 16).ch, ":");
    EXPECT_EQ(sc.at(0xB1 % 16, 0xB1 / 16).ch, "▒");
    EXPECT_EQ(sc.at(0xB2 % 16, 0xB2 / 16).ch, "#");
    EXPECT_EQ(sc.at(0x84 % 16, 0x84 / 16).ch, "D");  // Д
    EXPECT_EQ(sc.at(20, 0).ch, "#");
    // Only ASCII is taken from such a terminal: its é is no key.
    s.type("éx");
    EXPECT_EQ(tail_words(words_after(s, 1), 1), "2D78");
}

// The C locale on a terminal that decodes UTF-8: the terminal says so, and
// every glyph and typed letter is as in a UTF-8 locale.
TEST(Probe, Utf8InTheCLocaleWhenTheTerminalDecodesIt) {
    SKIP_WITHOUT_TMUX();
    options o;
    o.lang = "C";
    session s(session::quote(kProbe), o);
    screen sc;
    ASSERT_TRUE(s.wait_for(probe_ready, kDeadline, &sc)) << sc.dump();
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(sc.at(b % 16, b / 16).ch, utf8(cp866::to_unicode[b])) << "byte " << b;
    s.type("Д");
    EXPECT_EQ(tail_words(words_after(s, 1), 1), "2684");
}

struct key_case {
    std::vector<std::string> keys;  // send-keys names
    std::string words;              // what the probe reads
};

TEST(Probe, KeysAsBiosWords) {
    SKIP_WITHOUT_TMUX();
    session s(session::quote(kProbe));
    ASSERT_TRUE(s.wait_for(probe_ready));
    const key_case cases[] = {
        {{"a", "A", "1", "Space", "Enter", "Tab", "BSpace", "C-h", "C-j", "C-a"},
         "1E61 1E41 0231 3920 1C0D 0F09 0E08 0E08 1C0A 1E01"},
        {{"Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC"},
         "4800 5000 4B00 4D00 4700 4F00 4900 5100 5200 5300"},
        {{"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"},
         "3B00 3C00 3D00 3E00 3F00 4000 4100 4200 4300 4400 8500 8600"},
        {{"M-b", "M-n", "M-m", "M-1", "M-0", "M-Up", "C-Up", "C-Right", "BTab", "S-F1", "C-F5", "M-F12"},
         "3000 3100 3200 7800 8100 9800 8D00 7400 0F00 5400 6200 8C00"},
        {{"C-c", "C-z", "C-s", "C-q"}, "2E03 2C1A 1F13 1011"},
    };
    // The keys are counted in all: once one is lost, the cases after it
    // cannot be told apart, so the first wrong one ends the test.
    unsigned n = 0;
    for (const auto& c : cases) {
        s.keys(c.keys);
        n += static_cast<unsigned>(c.keys.size());
        std::string got = words_after(s, n);
        ASSERT_EQ(tail_words(got, c.keys.size()), c.words);
    }
    // Text typed in UTF-8: code page 866, a character without a form dropped.
    s.type("Дж€ё");
    n += 3;
    ASSERT_EQ(tail_words(words_after(s, n), 3), "2684 27A6 29F1");
    // A lone Esc is decided by silence; Esc with a key at once is Alt.
    s.keys({"Escape"});
    ASSERT_EQ(tail_words(words_after(s, ++n), 1), "011B");
    s.keys({"Escape", "x"});
    ASSERT_EQ(tail_words(words_after(s, ++n), 1), "2D00");
    // A sequence and a UTF-8 character split across writes.
    s.bytes("\x1b[1;");
    s.bytes("5A");
    ASSERT_EQ(tail_words(words_after(s, ++n), 1), "8D00");
    s.bytes("\xd0");
    s.bytes("\x94");
    ASSERT_EQ(tail_words(words_after(s, ++n), 1), "2684");
    // Unknown sequences never leak in as keys.
    s.bytes(
        "\x1b[99~\x1b[?1;2c\x1b[I"
        "z");
    ASSERT_EQ(tail_words(words_after(s, ++n), 1), "2C7A");
    s.keys({"C-x"});
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.status(), 0);
}

// Keys sent as a storm, in bursts of one to eight with pauses of up to
// 20 ms between them, as fast as the terminal takes them: every key arrives,
// once, in its order. Fifteen at a time, the probe's row of words, so that
// each word is checked; the count over all of them.
TEST(Probe, AStormOfKeysArrivesWholeAndInOrder) {
    SKIP_WITHOUT_TMUX();
    struct storm_key {
        const char* name;
        const char* word;
    };
    // clang-format off
    const storm_key kKeys[] = {
        {"a", "1E61"}, {"A", "1E41"}, {"1", "0231"}, {"Space", "3920"}, {"Enter", "1C0D"},
        {"Tab", "0F09"}, {"BSpace", "0E08"}, {"C-a", "1E01"}, {"Up", "4800"}, {"Left", "4B00"},
        {"End", "4F00"}, {"NPage", "5100"}, {"DC", "5300"}, {"F1", "3B00"}, {"F12", "8600"},
        {"M-b", "3000"}, {"M-1", "7800"}, {"C-Right", "7400"}, {"BTab", "0F00"}, {"S-F1", "5400"},
        {"C-F5", "6200"}, {"C-z", "2C1A"}, {"C-q", "1011"},
    };
    // clang-format on
    session s(session::quote(kProbe));
    ASSERT_TRUE(s.wait_for(probe_ready));
    std::mt19937 rng(20270104);
    unsigned n = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string want;
        for (int left = 15; left > 0;) {
            std::vector<std::string> burst;
            for (int k = std::min(left, static_cast<int>(rng() % 8) + 1); k > 0; --k, --left) {
                const storm_key& key = kKeys[rng() % std::size(kKeys)];
                burst.push_back(key.name);
                want += std::string(want.empty() ? "" : " ") + key.word;
            }
            s.keys(burst);
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 21));
        }
        n += 15;
        ASSERT_EQ(tail_words(words_after(s, n), 15), want);
    }
    s.keys({"C-x"});
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.status(), 0);
}

TEST(Probe, CtrlCIsAKeyForGetchAndABreakForKbhit) {
    SKIP_WITHOUT_TMUX();
    {
        session s(session::quote(kProbe));
        ASSERT_TRUE(s.wait_for(probe_ready));
        s.keys({"C-c"});
        EXPECT_EQ(tail_words(words_after(s, 1), 1), "2E03");
    }
    session s(session::quote(kProbe) + " kbhit");
    ASSERT_TRUE(s.wait_for(probe_ready));
    s.keys({"C-c"});
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.status(), 128 + SIGINT);
    EXPECT_EQ(s.stty_after(), s.stty_before());
}

// Seen three times or more in 3 s of work: once a second holds on a loaded
// machine, and a console that showed only at the end is seen none.
TEST(Probe, LongWorkIsShownSeveralTimesASecond) {
    SKIP_WITHOUT_TMUX();
    session s(session::quote(kProbe));
    ASSERT_TRUE(s.wait_for(probe_ready));
    s.keys({"W"});
    std::set<std::string> seen;
    auto end = std::chrono::steady_clock::now() + kDeadline;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < end) {
        std::string row = s.capture().text(0, 19, 22);
        if (row.rfind("work done", 0) == 0) done = true;
        else if (row.rfind("work ", 0) == 0) seen.insert(row);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(done);
    EXPECT_GE(seen.size(), 3u) << "the counter was seen only " << seen.size() << " times during 3 s of work";
}

TEST(Probe, ResizeDuringLongWork) {
    SKIP_WITHOUT_TMUX();
    session s(session::quote(kProbe));
    screen before;
    ASSERT_TRUE(s.wait_for(probe_ready, kDeadline, &before));
    s.keys({"W"});
    ASSERT_TRUE(s.wait_for([](const screen& x) { return x.text(0, 4, 22) == "work "; }, kDeadline));
    s.resize(50, 20);
    s.resize(80, 25);
    screen sc;
    ASSERT_TRUE(s.wait_for([](const screen& x) { return x.text(0, 8, 22) == "work done"; }, kDeadline, &sc))
        << sc.dump();
    for (int y = 0; y < 16; ++y) EXPECT_EQ(sc.text(0, 35, y), before.text(0, 35, y));
    EXPECT_EQ(sc.text(0, 3, 18), "1157");  // the 'W' read
}

class ProbeStop : public ::testing::TestWithParam<int> {};

// Stopped by SIGTSTP, or by the terminal's SIGTTIN or SIGTTOU (which
// used to stop it in raw mode), the terminal is given back before the stop;
// continued, the modes and the picture are back.
TEST_P(ProbeStop, StopAndContinue) {
    SKIP_WITHOUT_TMUX();
    // As a job of its own: a process group without a parent in the session
    // is never stopped by SIGTSTP.
    session s(session::quote(kProbe) + " job job.pid");
    screen before;
    ASSERT_TRUE(s.wait_for(probe_ready, kDeadline, &before));
    std::string raw = s.stty_now();
    ASSERT_NE(raw, s.stty_before());
    pid_t job = -1;
    for (auto end = std::chrono::steady_clock::now() + kDeadline;
         job <= 0 && std::chrono::steady_clock::now() < end;) {
        std::ifstream f(s.dir() + "/job.pid");
        if (!(f >> job)) std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(job, 0);
    kill(job, GetParam());
    auto end = std::chrono::steady_clock::now() + kDeadline;
    while (s.stty_now() != s.stty_before() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(s.stty_now(), s.stty_before()) << "the terminal was not given back when stopped";
    // The modes may come back before the terminal has drawn what was written first.
    EXPECT_TRUE(s.wait_for([](const screen& x) { return x.cursor_visible; })) << s.capture().dump();
    kill(job, SIGCONT);
    screen sc;
    ASSERT_TRUE(s.wait_for([&](const screen& x) { return x == before; }, kDeadline, &sc)) << sc.dump();
    EXPECT_EQ(s.stty_now(), raw);
    s.keys({"a"});
    EXPECT_EQ(tail_words(words_after(s, 1), 1), "1E61");
}

INSTANTIATE_TEST_SUITE_P(Probe, ProbeStop, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == SIGTSTP   ? "Tstp"
                                                : i.param == SIGTTIN ? "Ttin"
                                                                     : "Ttou");
                         });

TEST(Probe, HangUpEndsTheProgram) {
    SKIP_WITHOUT_TMUX();
    options o;
    o.before_exec = "trap '' HUP";  // so that only the terminal going away can end it
    session s(session::quote(kProbe), o);
    ASSERT_TRUE(s.wait_for(probe_ready));
    pid_t p = s.pid();
    ASSERT_GT(p, 0);
    s.tmux({"kill-pane", "-t", "e2e"});
    auto gone = [p] { return support::process_gone(p); };
    auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!gone() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(gone()) << "the program still runs after its terminal went away";
}
