// SPDX-License-Identifier: MIT
// gub_isp.exe, the Windows build, under Wine in tmux at 80x25: Wine draws the
// console's cells on the terminal it runs in and turns the terminal's keys
// into console key events, so the same screens, keys and count files as the
// POSIX build's are checked here against the same descriptions.
//
// GUB_WINDOWS_EXE names the .exe (tools/test_windows.sh sets it, with a
// private WINEPREFIX); without it, Wine or tmux the cases skip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "tests/e2e/harness/dialogue.h"
#include "tests/support/temp_dir.h"

using namespace e2e;
using namespace e2e::dialogue;

namespace {

std::string exe() {
    const char* p = std::getenv("GUB_WINDOWS_EXE");
    return p ? p : "";
}

bool have_wine() { return std::system("command -v wine >/dev/null 2>&1") == 0; }

#define SKIP_WITHOUT_WINE()                                                                      \
    SKIP_WITHOUT_TMUX();                                                                         \
    if (exe().empty() || access(exe().c_str(), R_OK) != 0)                                       \
        GTEST_SKIP() << "GUB_WINDOWS_EXE does not name gub_isp.exe (make test-windows sets it)"; \
    if (!have_wine()) GTEST_SKIP() << "wine is not installed (Debian: wine, wine64)"

// The .exe under Wine in the session's working directory. Wine's own
// messages stay out of the picture.
std::string wine_command() {
    const char* prefix = std::getenv("WINEPREFIX");
    std::string env = "env WINEDEBUG=-all";
    if (prefix && *prefix) env += " WINEPREFIX=" + session::quote(prefix);
    return env + " wine " + session::quote(exe()) + " 2>/dev/null";
}

struct wine_program : program {
    wine_program() : program(options{}, wine_command()) {}
};

// Wine draws the console's default colours, light grey on black
// (attribute 07h), in the terminal's default colours; Windows shows them as
// grey on black. Here they count as what they stand for.
screen as_console(screen s) {
    for (cell& c : s.cells) {
        if (c.fg == -1) c.fg = 7;
        if (c.bg == -1) c.bg = 0;
    }
    return s;
}

// The program's last picture, kept above the line after it.
std::string last_picture_differs(const program& p, const view& want) {
    std::optional<screen> last = p.s.last_page();
    if (!last) return "no last picture\n" + p.s.capture(true).dump();
    std::string d = differences(want.p, as_console(*last));
    return d.empty() ? d : d + p.s.capture(true).dump();
}

// A Ctrl+C ends a Windows console program with STATUS_CONTROL_C_EXIT
// (C000013Ah); the shell sees its low byte.
constexpr int kCtrlCStatus = 0xC000013A & 0xFF;

}  // namespace

TEST(WineRun, FiveEveryScreenThenNo) {
    SKIP_WITHOUT_WINE();
    wine_program p;
    ASSERT_TRUE(p.shows(welcome(), "the welcome", 30s));  // Wine's start is slow
    p.s.keys({"x"});
    // Every screen on the way, as in the terminal's run.
    ASSERT_TRUE(p.run("five.txt", "5", 15, 1));
    ASSERT_TRUE(p.ended_with(0));
    EXPECT_EQ(last_picture_differs(p, farewell()), "");
    EXPECT_EQ(file_bytes(p.file("five.txt")), count_bytes(5));
    EXPECT_EQ(p.names(), std::set<std::string>{"five.txt"});
}

TEST(WineRun, CyrillicNameYesThenAnotherRunNo) {
    SKIP_WITHOUT_WINE();
    const std::string name = "Счёт №1 ГЫ";
    wine_program p;
    ASSERT_TRUE(p.shows(welcome(), "the welcome", 30s));
    p.s.keys({"x"});
    // ДА: the main window afresh, as in the first run.
    ASSERT_TRUE(p.run(name, "2", 3, 0));
    ASSERT_TRUE(p.run("b.txt", "27", 42, 1));
    ASSERT_TRUE(p.ended_with(0));
    EXPECT_EQ(p.names(), (std::set<std::string>{name, "b.txt"}));
    EXPECT_EQ(file_bytes(p.file(name)), count_bytes(2));
    EXPECT_EQ(file_bytes(p.file("b.txt")), count_bytes(27));
}

TEST(WineRun, MenuKeysAltAndFunctionKeysDoNothingEscToo) {
    SKIP_WITHOUT_WINE();
    wine_program p;
    ASSERT_TRUE(p.shows(welcome(), "the welcome", 30s));
    p.s.keys({"x"});
    ASSERT_TRUE(p.name("m.txt"));
    ASSERT_TRUE(p.count("1"));
    ASSERT_TRUE(p.note("1"));
    ASSERT_TRUE(p.shows(menu_screen("1", 1, 0), "the repeat menu"));
    // Space moves the bar as Down does; Esc, F1 and Alt+B are no menu keys.
    p.s.keys({"Space"});
    ASSERT_TRUE(p.shows(menu_screen("1", 1, 1), "НЕТ after Space"));
    p.s.keys({"Escape"});
    p.s.keys({"F1"});
    p.s.keys({"M-b"});
    p.s.keys({"Up"});
    ASSERT_TRUE(p.shows(menu_screen("1", 1, 0), "ДА after Up"));
    p.s.keys({"C-a"});  // Ctrl+A: like НЕТ
    ASSERT_TRUE(p.ended_with(0));
    EXPECT_EQ(file_bytes(p.file("m.txt")), count_bytes(1));
}

TEST(WineRun, CtrlCAtTheSizeNoteEndsLikeAWindowsConsoleProgram) {
    SKIP_WITHOUT_WINE();
    wine_program p;
    ASSERT_TRUE(p.shows(welcome(), "the welcome", 30s));
    p.s.keys({"x"});
    ASSERT_TRUE(p.name("c.txt"));
    ASSERT_TRUE(p.count("3"));
    ASSERT_TRUE(p.shows(note_screen("3"), "the size note"));
    // The note's key is read and the type-ahead emptied with kbhit: a Ctrl+C
    // there ends the program.
    p.s.keys({"C-c"});
    ASSERT_TRUE(p.s.wait_exit(20s)) << p.s.capture().dump();
    EXPECT_EQ(p.s.status(), kCtrlCStatus);
    EXPECT_EQ(last_picture_differs(p, note_screen("3")), "");
}

// Ctrl+C during the write of the largest count ends the program at once, as
// at the other prompts: the console's input is looked at between batches.
// The file holds a whole start of the count, and the program wrote little
// more after the key.
TEST(WineRun, CtrlCDuringALargeWriteEndsAtOnce) {
    SKIP_WITHOUT_WINE();
    wine_program p;
    if (auto sp = fs::space(p.dir()); sp.available < (std::uint64_t{4} << 30))
        GTEST_SKIP() << "less than 4 GB free in " << p.dir();
    ASSERT_TRUE(p.shows(welcome(), "the welcome", 30s));
    p.s.keys({"x"});
    ASSERT_TRUE(p.name("big.txt"));
    ASSERT_TRUE(p.count("32767"));
    ASSERT_TRUE(p.note("32767"));
    const std::string f = p.file("big.txt");
    auto size = [&] {
        std::error_code e;
        std::uintmax_t n = fs::file_size(f, e);
        return e ? std::uintmax_t{0} : n;
    };
    // Well into the write: 64 MB of it.
    for (auto end = std::chrono::steady_clock::now() + 30s; size() < (64u << 20);) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "the write did not start\n"
                                                         << p.s.capture().dump();
        std::this_thread::sleep_for(5ms);
    }
    std::uintmax_t at_key = size();
    auto t0 = std::chrono::steady_clock::now();
    p.s.keys({"C-c"});
    ASSERT_TRUE(p.s.wait_exit(20s)) << p.s.capture().dump();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    std::uintmax_t left = size();
    std::printf("[ measure  ] ended %lld ms after Ctrl+C, %ju bytes written at the key, %ju in the end\n",
                static_cast<long long>(ms.count()), at_key, left);
    EXPECT_EQ(p.s.status(), kCtrlCStatus);
    EXPECT_LT(ms.count(), 300) << "the end came long after the key";
    EXPECT_LT(left, count_size(32767)) << "the write was over before Ctrl+C";
    EXPECT_EQ(compare_with_count(f, 32767, true), "");
}

// Wine's console takes the terminal's size when it starts and keeps it (it
// does not follow a resize), so only a console that is small from the start
// can be shown here; Windows sends the program size events as well.
// The notice in the usage text's language: English where the console's code
// page has no Cyrillic (Wine's for C.UTF-8), Russian where it has (Wine's
// for a Russian locale: 866; the locale built in a private folder, so that
// Wine's side of the terminal speaks UTF-8 too).
TEST(WineRun, SmallConsoleShowsTheNotice) {
    SKIP_WITHOUT_WINE();
    struct notice_case {
        const char* lang;
        const char* lines[3];
    } cases[] = {
        {"C.UTF-8", {"Terminal too small: ", "60x20, needs 80x25. ", "Please enlarge it. "}},
        {"ru_RU.UTF-8", {"Терминал мал: ", "60x20, нужно 80x25. ", "Увеличьте его. "}},
    };
    support::temp_dir locales{"gub-locales"};
    for (const notice_case& c : cases) {
        SCOPED_TRACE(c.lang);
        options o;
        o.cols = 60;
        o.rows = 20;
        o.lang = c.lang;
        if (c.lang != std::string("C.UTF-8")) {
            run({"localedef", "-c", "-i", "ru_RU", "-f", "UTF-8", locales.path() + "/" + c.lang});
            if (::access((locales.path() + "/" + c.lang + "/LC_CTYPE").c_str(), R_OK) != 0) {
                std::printf("localedef cannot build %s (Debian: locales): its case left out\n", c.lang);
                continue;
            }
            o.env = {"LOCPATH=" + locales.path()};
        }
        program p(o, wine_command());
        screen sc;
        EXPECT_TRUE(p.s.wait_for(
            [&](const screen& x) {
                for (int y = 0; y < 3; ++y)
                    if (x.text(y).rfind(c.lines[y], 0) != 0) return false;
                return !x.cursor_visible;
            },
            30s, &sc))
            << sc.dump();
    }
}

// Names the file layer refuses: one Windows cannot have, and one with a
// Ctrl+C in it, which the name field takes as a key (it looks at the keyboard
// with getch, not kbhit) and shows as its PC symbol. Keys go one at a time,
// each once the last is shown: Wine's console leaves the terminal's ISIG on,
// so a Ctrl+C comes as a signal, after the terminal has thrown away what was
// typed before it and not yet read; on Windows it is a key like any other.
struct refused_name {
    const char* label;
    std::vector<std::string> keys;
    std::vector<std::string> shown;  // the field after each key
};

class WineCreateFailure : public ::testing::TestWithParam<refused_name> {};

TEST_P(WineCreateFailure, MessageKeyGreyScreenStatus1) {
    SKIP_WITHOUT_WINE();
    const refused_name& c = GetParam();
    wine_program p;
    ASSERT_TRUE(p.shows(welcome(), "the welcome", 30s));
    p.s.keys({"x"});
    ASSERT_TRUE(p.shows(name_screen(""), "the empty name field"));
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
        p.s.keys({c.keys[i]});
        ASSERT_TRUE(p.shows(name_screen(c.shown[i]), "the name typed"));
    }
    p.s.keys({"Enter"});
    view msg = view_of(screens::name_field(c.shown.back()).cursor(0, 0, false).print(kCreateError));
    ASSERT_TRUE(p.shows(msg, "the create error"));
    p.s.keys({"x"});
    ASSERT_TRUE(p.ended_with(1));
    EXPECT_EQ(last_picture_differs(p, empty_grey()), "");
    EXPECT_EQ(p.names(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Names, WineCreateFailure,
    ::testing::Values(refused_name{"QuestionMark", {"a", "?", "b"}, {"a", "a?", "a?b"}},
                      refused_name{"CtrlC", {"x", "C-c", "y"}, {"x", "x♥", "x♥y"}},
                      // A key without a character: 00h (a blank) and its
                      // scan code's letter; "ab" is not what the field shows.
                      refused_name{"ArrowKey", {"a", "b", "Left", "x"}, {"a", "ab", "ab K", "ab Kx"}},
                      // The console itself.
                      refused_name{"Console", {"C", "O", "N"}, {"C", "CO", "CON"}}),
    [](const ::testing::TestParamInfo<refused_name>& i) { return std::string(i.param.label); });

// The Windows unit tests that need a console (WindowsConsole*: the page
// after the too-small notice, texts in the console's code page, the mouse
// and the console's mode), run in one:
// ctest runs the Windows unit tests with pipes, where these skip.
TEST(WineConsole, UnitTestsThatNeedAConsole) {
    SKIP_WITHOUT_WINE();
    const std::string tests = exe().substr(0, exe().rfind('/') + 1) + "tests/unit/unit_tests.exe";
    if (access(tests.c_str(), R_OK) != 0) GTEST_SKIP() << tests << " is not built";
    support::temp_dir dir("gub-wine-unit");
    ASSERT_TRUE(dir.ok());
    const std::string log = dir.file("log.txt");
    const char* prefix = std::getenv("WINEPREFIX");
    std::string env = "env WINEDEBUG=-all";
    if (prefix && *prefix) env += " WINEPREFIX=" + session::quote(prefix);
    session s(env + " wine " + session::quote(tests) + " --gtest_filter='WindowsConsole*' >" +
              session::quote(log) + " 2>&1");
    ASSERT_TRUE(s.wait_exit(120s)) << "the tests did not end";
    std::ifstream f(log);
    const std::string out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(s.status(), 0) << out;
    EXPECT_NE(out.find("[       OK ] WindowsConsole."), std::string::npos) << out;
    EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << "skipped in a console\n" << out;
}
