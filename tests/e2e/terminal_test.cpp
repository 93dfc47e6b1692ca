// SPDX-License-Identifier: MIT
// The built gub_isp on a real terminal (tmux): what the user sees, and the
// terminal it leaves behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness/dialogue.h"
#include "tests/e2e/harness/page.h"
#include "tests/e2e/harness/tmux.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace e2e;

using dialogue::expect_terminal_restored;
using dialogue::kProgram;

// The welcome and farewell pictures, without the cursor.
page welcome_page() { return dialogue::welcome().p; }
page farewell_page() { return dialogue::farewell().p; }

// An empty report from differences means a match, so the waits and the failure messages rest on
// one comparison. Being a plain yes or no on a capture, it can be asked again until the picture is
// complete.
bool shows(const page& p, const screen& s) { return differences(p, s).empty(); }

bool shows_name_field(const screen& s) { return s.contains("Введите имя файла"); }

// Test names in gtest may hold only letters, digits and underscores, so "tmux-256color" becomes
// "tmux_256color". The cast matters because isalnum is undefined for a negative char.
std::string term_name(const ::testing::TestParamInfo<const char*>& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

}  // namespace

// ---- The welcome screen -------------------------------------------------------

class WelcomeScreen : public ::testing::TestWithParam<const char*> {};

// First waits for the whole welcome picture, then looks at the raw colour numbers behind it. The
// picture comparison alone would not tell in which form the colours were sent.
TEST_P(WelcomeScreen, EveryCell) {
    SKIP_WITHOUT_TMUX();
    options o;
    o.term = GetParam();
    session s(session::quote(kProgram), o);
    screen sc;
    page want = welcome_page();
    ASSERT_TRUE(s.wait_for([&](const screen& x) { return shows(want, x); }, kDeadline, &sc))
        << differences(want, sc) << sc.dump();
    EXPECT_FALSE(sc.cursor_visible);
    // The colours in the form this terminal type takes them.
    bool eight = std::string(GetParam()) == "screen";
    // Tested before eight below: "tmux-256color" takes the first branch, "screen" the second, and
    // "xterm" falls through to the last.
    bool many = std::string(GetParam()).find("256") != std::string::npos;
    for (int y = 0; y < screens::kRows; ++y)
        for (int x = 0; x < screens::kCols; ++x) {
            const cell& c = sc.at(x, y);
            if (many) {
                // Entries 0 to 15 of a 256-colour palette are often redefined by the user's theme,
                // so the colours must come from 16 up. A default colour, -1, fails here too.
                EXPECT_TRUE(c.fg >= 16 && c.bg >= 16 && !c.bold) << x << "," << y;
            } else if (eight) {
                EXPECT_TRUE(c.fg >= 0 && c.fg < 8 && c.bg >= 0 && c.bg < 8) << x << "," << y;
                // With eight colours the bright half of the foregrounds has to come through bold:
                // CGA foreground 14 needs a colour number below 8 with bold set, while foreground
                // 6 needs bold off.
                EXPECT_EQ(c.bold, cga_fg(c) >= 8) << x << "," << y;
            } else {
                // Sixteen foregrounds are sent as numbers of their own, so bold must stay off; the
                // backgrounds keep to the first eight.
                EXPECT_TRUE(c.fg >= 0 && c.fg < 16 && c.bg >= 0 && c.bg < 8 && !c.bold) << x << "," << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Terms, WelcomeScreen, ::testing::Values("tmux-256color", "screen", "xterm"),
                         term_name);

// ---- A terminal without colours -------------------------------------------------

namespace {

// How each background is shown without colours (docs/terminals.md).
struct mono_look {
    bool reverse, bold, underline;
    // Compares all three flags. In C++20 it also supplies the != that EXPECT_NE needs.
    bool operator==(const mono_look&) const = default;
};

// Only bits 4 to 6, the background, choose the style; the foreground and bit 7 are ignored. For
// example 16h gives background 1 and so plain reverse, while 07h gives background 0 and no style.
// Backgrounds that share a style, such as 1 and 2, cannot be told apart by it.
mono_look mono_look_of(int attr) {
    switch ((attr >> 4) & 7) {
    case 1:
    case 2: return {true, false, false};
    case 3:
    case 6: return {false, true, true};
    case 4:
    case 5: return {true, true, true};
    default: return {false, false, false};
    }
}

// Puts a captured cell in the same form as mono_look_of, so that expected and seen styles compare
// directly.
mono_look look(const cell& c) { return {c.reverse, c.bold, c.underline}; }

// "" when rows top.. of the capture show the picture's characters, each in
// the style of its attribute, with no colour anywhere.
std::string mono_differences(const page& want, const screen& s, int top = 0) {
    // Checked before any cell is read, since the loops below go up to row top + kRows - 1 and
    // would otherwise reach outside the capture.
    if (s.cols < screens::kCols || s.rows < top + screens::kRows)
        return "the capture is smaller than the page\n";
    std::string out;
    int n = 0;
    for (int y = 0; y < screens::kRows; ++y)
        for (int x = 0; x < screens::kCols; ++x) {
            const cell& c = s.at(x, top + y);
            char32_t w = want.ch_at(x, y);
            mono_look l = mono_look_of(want.attr_at(x, y));
            // A character of 0 in the picture counts as a blank. A colour of -1 means the
            // terminal's default, so a cell with the right character and style still differs if
            // any colour was set.
            if (c.ch == support::utf8(w ? w : U' ') && c.fg == -1 && c.bg == -1 && look(c) == l) continue;
            // Counting goes on after the eighth difference but the listing stops: 30 wrong cells
            // give eight lines and then "... 30 cells differ".
            if (++n > 8) continue;
            char buf[200];
            std::snprintf(buf, sizeof buf,
                          "(%d,%d): '%s' fg %d bg %d rev %d bold %d ul %d, expected '%s' %d %d %d\n", x, y,
                          c.ch.c_str(), c.fg, c.bg, c.reverse, c.bold, c.underline,
                          support::utf8(w ? w : U' ').c_str(), l.reverse, l.bold, l.underline);
            out += buf;
        }
    if (n > 8) out += "... " + std::to_string(n) + " cells differ\n";
    return out;
}

// One way to get a run without colours: through the terminal type, or through extra environment
// variables given to the session. The label becomes the test's name.
struct mono_terminal {
    const char* label;
    const char* term;
    std::vector<std::string> env;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// mono_terminal. Without it a failing case would print the parameter's raw bytes.
void PrintTo(const mono_terminal& m, std::ostream* os) { *os << m.label; }

class Monochrome : public ::testing::TestWithParam<mono_terminal> {};

}  // namespace

// A terminal whose terminfo entry has no colours (xterm-mono, vt100), or
// NO_COLOR set: every screen of a run in reverse video, bold and underline, so that
// the windows, the name field, the digit strip and the menu's bar stand
// apart; the menu differs before and after Down.
TEST_P(Monochrome, EveryScreenOfARunWithoutColours) {
    SKIP_WITHOUT_TMUX();
    options o;
    o.term = GetParam().term;
    o.env = GetParam().env;
    dialogue::program p(o);
    screen sc;
    // Each successful wait leaves the matching capture in sc, and the style checks between the
    // steps read it from there. A check therefore belongs after the wait for its screen and before
    // the next one.
    auto shows_mono = [&](const dialogue::view& v, const char* what) {
        bool ok = p.s.wait_for(
            [&](const screen& x) {
                // The cursor's position counts only when the cursor should be visible; a hidden
                // one may stand anywhere.
                return mono_differences(v.p, x).empty() && x.cursor_visible == v.visible &&
                       (!v.visible || (x.cursor_x == v.cx && x.cursor_y == v.cy));
            },
            kDeadline, &sc);
        // An ASSERT macro returns without a value and cannot be used in a lambda that returns
        // bool. The failure is recorded here, and the caller's ASSERT_TRUE stops the test.
        if (!ok)
            ADD_FAILURE() << "not shown without colours: " << what << "\n"
                          << mono_differences(v.p, sc) << sc.dump();
        return ok;
    };
    ASSERT_TRUE(shows_mono(dialogue::welcome(), "the welcome"));
    p.s.keys({"x"});
    ASSERT_TRUE(shows_mono(dialogue::name_screen(""), "the empty name field"));
    p.s.type("m.txt");
    ASSERT_TRUE(shows_mono(dialogue::name_screen("m.txt"), "the name typed"));
    // The field against its window, the window against the main window.
    EXPECT_NE(look(sc.at(35, 11)), look(sc.at(24, 11)));
    EXPECT_NE(look(sc.at(24, 11)), look(sc.at(17, 9)));
    p.s.keys({"Enter"});
    ASSERT_TRUE(shows_mono(dialogue::banner_screen(""), "the banner"));
    EXPECT_NE(look(sc.at(30, 13)), look(sc.at(16, 13))) << "the digit strip is not seen";
    p.s.type("1");
    p.s.keys({"Enter"});
    ASSERT_TRUE(shows_mono(dialogue::note_screen("1"), "the size note"));
    p.s.keys({"x"});
    ASSERT_TRUE(shows_mono(dialogue::menu_screen("1", 1, 0), "the menu, ДА highlighted"));
    // A copy, because the next wait overwrites sc.
    screen before = sc;
    EXPECT_NE(look(sc.at(27, 10)), look(sc.at(27, 11))) << "the bar is not seen";
    p.s.keys({"Down"});
    ASSERT_TRUE(shows_mono(dialogue::menu_screen("1", 1, 1), "НЕТ highlighted"));
    EXPECT_NE(sc, before) << "the menu looks the same after Down";
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.ended_with(0));
    std::optional<screen> last = p.s.last_page();
    ASSERT_TRUE(last);
    EXPECT_EQ(mono_differences(dialogue::farewell().p, *last), "") << last->dump();
}

// The NoColor case keeps a terminal type that WelcomeScreen sees in full colour, so the variable
// alone must account for the missing colours.
INSTANTIATE_TEST_SUITE_P(Terminals, Monochrome,
                         ::testing::Values(mono_terminal{"XtermMono", "xterm-mono", {}},
                                           // no colours by its terminfo entry alone
                                           mono_terminal{"Vt100", "vt100", {}},
                                           mono_terminal{"NoColor", "tmux-256color", {"NO_COLOR=1"}}),
                         [](const ::testing::TestParamInfo<mono_terminal>& i) {
                             return std::string(i.param.label);
                         });

// ---- A whole run to the farewell ---------------------------------------------

TEST(WholeRun, FarewellExitStatusAndTerminalAfterwards) {
    SKIP_WITHOUT_TMUX();
    session s(session::quote(kProgram));
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows(welcome_page(), x); }));
    // From here on, keys are sent once the screen they answer has been seen, so a failed wait
    // points at the step that went wrong.
    s.keys({"x"});
    screen sc;
    ASSERT_TRUE(s.wait_for(shows_name_field, kDeadline, &sc)) << sc.dump();
    EXPECT_TRUE(sc.cursor_visible);
    // Column 31 of row 11 is where the first typed character of the name goes.
    EXPECT_EQ(sc.cursor_x, 31);
    EXPECT_EQ(sc.cursor_y, 11);

    s.type("t.txt");
    ASSERT_TRUE(s.wait_for_text("t.txt", kDeadline, &sc)) << sc.dump();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for_text("Введите N", kDeadline, &sc)) << sc.dump();
    s.keys({"3", "Enter"});
    ASSERT_TRUE(s.wait_for_text("Примерный объем", kDeadline, &sc)) << sc.dump();
    s.keys({"k"});
    ASSERT_TRUE(s.wait_for_text("Посчитать еще раз?", kDeadline, &sc)) << sc.dump();
    s.keys({"Down"});
    // НЕТ highlighted (brown on blue).
    ASSERT_TRUE(s.wait_for([](const screen& x) { return cga_attr(x.at(27, 11)) == 0x16; }, kDeadline, &sc))
        << sc.dump();
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.status(), 0);
    expect_terminal_restored(s, farewell_page());

    // getline takes off the line feed only, so the carriage return stays in the string and the
    // comparison checks that lines end in CR LF.
    std::ifstream f(s.dir() + "/t.txt", std::ios::binary);
    std::string first;
    std::getline(f, first);
    EXPECT_EQ(first, "File was created by ~Gub's Count~\r");
}

TEST(WholeRun, FailurePathExitsWithStatus1) {
    SKIP_WITHOUT_TMUX();
    session s(session::quote(kProgram));
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows(welcome_page(), x); }));
    s.keys({"x"});
    ASSERT_TRUE(s.wait_for(shows_name_field));
    s.keys({"Enter"});  // an empty name: the file cannot be created
    screen sc;
    // rfind with position 0 can match only at the start, which makes it a prefix test: the message
    // must begin in the first column of the top row.
    ASSERT_TRUE(s.wait_for([](const screen& x) { return x.text(0).rfind("Ошибка создания файла!", 0) == 0; },
                           kDeadline, &sc))
        << sc.dump();
    s.keys({"k"});
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.status(), 1);
    // After the key the message is gone too: blanks in attribute 07h, grey on black, are all that
    // may be left.
    expect_terminal_restored(s, page::filled(U' ', 0x07));
}

// ---- Every way of ending restores the terminal -----------------------------

struct ending {
    const char* name;
    // Also gives the expected exit status, whichever way the signal is brought about.
    int sig;
    bool ctrl_c;  // typed as Ctrl+C instead of sent with kill
};

class Ending : public ::testing::TestWithParam<ending> {};

TEST_P(Ending, RestoresTheTerminal) {
    SKIP_WITHOUT_TMUX();
    const ending& e = GetParam();
    session s(session::quote(kProgram));
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows(welcome_page(), x); }));
    if (e.ctrl_c) s.keys({"C-c"});
    else s.signal(e.sig);
    ASSERT_TRUE(s.wait_exit()) << s.capture().dump();
    // A shell reports death by signal n as 128 + n: SIGINT, 2, gives 130 and SIGTERM, 15, gives
    // 143.
    EXPECT_EQ(s.status(), 128 + e.sig) << "not killed by the signal";
    // Nothing was typed before the end, so the picture left behind must still be the welcome.
    expect_terminal_restored(s, welcome_page());
}

INSTANTIATE_TEST_SUITE_P(Signals, Ending,
                         ::testing::Values(ending{"CtrlC", SIGINT, true}, ending{"SIGINT", SIGINT, false},
                                           ending{"SIGTERM", SIGTERM, false}, ending{"SIGHUP", SIGHUP, false},
                                           ending{"SIGQUIT", SIGQUIT, false},
                                           ending{"SIGSEGV", SIGSEGV, false},
                                           ending{"SIGABRT", SIGABRT, false}, ending{"SIGBUS", SIGBUS, false},
                                           ending{"SIGFPE", SIGFPE, false}, ending{"SIGILL", SIGILL, false}),
                         [](const ::testing::TestParamInfo<ending>& i) { return std::string(i.param.name); });

// ---- A terminal smaller than the page -----------------------------------------

namespace {

// The notice, in C.UTF-8 in Russian as the usage text is.
bool shows_notice(const screen& s, const std::string& size) {
    // The size is part of the test so that a notice left from an earlier resize is not taken for
    // the new one, as when 79x30 is followed by 80x24.
    return s.contains(", нужно 80x25.") && s.contains(size) && !s.cursor_visible;
}

}  // namespace

TEST(SmallTerminal, NoticeThenThePageAgain) {
    SKIP_WITHOUT_TMUX();
    session s(session::quote(kProgram));
    screen before;
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows(welcome_page(), x); }, kDeadline, &before));
    s.resize(60, 20);
    screen sc;
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows_notice(x, "60x20"); }, kDeadline, &sc))
        << sc.dump();
    s.resize(80, 25);
    // Compared with the capture taken before the resize, so the screen must come back as it was,
    // not merely show the welcome somewhere.
    ASSERT_TRUE(s.wait_for([&](const screen& x) { return x == before; }, kDeadline, &sc)) << sc.dump();
}

TEST(SmallTerminal, AtTheNameFieldWithTheCursor) {
    SKIP_WITHOUT_TMUX();
    session s(session::quote(kProgram));
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows(welcome_page(), x); }));
    s.keys({"x"});
    ASSERT_TRUE(s.wait_for(shows_name_field));
    s.type("ab");
    screen before;
    ASSERT_TRUE(s.wait_for([](const screen& x) { return x.text(31, 32, 11) == "ab"; }, kDeadline, &before));
    // Makes sure the earlier capture has a cursor to bring back, since the notice hides it.
    ASSERT_TRUE(before.cursor_visible);
    // One column too few with rows to spare, then below one row too few at full width: either
    // dimension alone must bring up the notice.
    s.resize(79, 30);
    screen sc;
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows_notice(x, "79x30"); }, kDeadline, &sc))
        << sc.dump();
    s.resize(80, 24);
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows_notice(x, "80x24"); }, kDeadline, &sc))
        << sc.dump();
    s.resize(80, 25);
    ASSERT_TRUE(s.wait_for([&](const screen& x) { return x == before; }, kDeadline, &sc)) << sc.dump();
}

// Ended while the notice stands: what the program leaves is the notice, and
// the line after it (the shell's next line) comes right below its last row.
TEST(SmallTerminal, EndedUnderTheNoticeTheNextLineComesRightBelowIt) {
    SKIP_WITHOUT_TMUX();
    session s(session::quote(kProgram));
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows(welcome_page(), x); }));
    s.resize(60, 20);
    screen sc;
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows_notice(x, "60x20"); }, kDeadline, &sc))
        << sc.dump();
    s.keys({"C-c"});
    ASSERT_TRUE(s.wait_exit());
    // 128 + SIGINT, as when Ctrl+C is typed at the full page.
    EXPECT_EQ(s.status(), 130);
    // The line after the program may come a little later than its end, so it is waited for;
    // exit_line is negative until it is found.
    ASSERT_TRUE(s.wait_for([](const screen& x) { return exit_line(x) >= 0; }, kDeadline, &sc)) << sc.dump();
    EXPECT_EQ(sc.text(0).rfind("Терминал мал:", 0), 0u) << sc.dump();  // C.UTF-8: in Russian
    EXPECT_EQ(sc.text(2).rfind("Увеличьте его.", 0), 0u) << sc.dump();
    // The notice takes rows 0 to 2, which makes row 3 the first one below it.
    EXPECT_EQ(exit_line(sc), 3) << sc.dump();
}

// A key typed while the notice stands is thrown away (the user could not see
// what it would act on); in a larger terminal the page stands at the top-left.
TEST(SmallTerminal, KeysWhileSmallAreThrownAway) {
    SKIP_WITHOUT_TMUX();
    session s(session::quote(kProgram));
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows(welcome_page(), x); }));
    s.resize(40, 10);
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows_notice(x, "40x10"); }));
    s.keys({"x"});  // typed while the notice is shown
    // A dropped key changes nothing on the screen, so there is nothing to wait for. The pause lets
    // the program read the key while the notice still stands; if the resize came first, the key
    // could count as typed at the welcome.
    std::this_thread::sleep_for(200ms);
    s.resize(100, 30);  // larger than the page: drawn at the top-left
    screen sc;
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows(welcome_page(), x); }, kDeadline, &sc))
        << sc.dump();
    // The same key now opens the name field, which shows that input works again after the notice.
    s.keys({"x"});
    ASSERT_TRUE(s.wait_for(shows_name_field, kDeadline, &sc)) << sc.dump();
    EXPECT_TRUE(sc.cursor_visible);
    EXPECT_EQ(sc.cursor_x, 31);
    EXPECT_EQ(sc.cursor_y, 11);
    EXPECT_EQ(sc.at(0, 0).ch, "░");
    // The page covers columns 0 to 79 and rows 0 to 24: this is its last cell, and the two checks
    // below look just past its right and bottom edges.
    EXPECT_EQ(sc.at(79, 24).ch, "░");
    EXPECT_EQ(sc.at(80, 0).ch, " ");
    EXPECT_EQ(sc.at(0, 25).ch, " ");
}

// ---- Standard streams redirected, or no terminal at all --------------------

TEST(Redirected, StandardStreamsDoNotMatter) {
    SKIP_WITHOUT_TMUX();
    // The redirections stay outside the quoting so that the shell acts on them; the relative names
    // land in the session's directory.
    session s(session::quote(kProgram) + " </dev/null >out.txt 2>err.txt");
    ASSERT_TRUE(s.wait_for([](const screen& x) { return shows(welcome_page(), x); }));
    s.keys({"x"});
    ASSERT_TRUE(s.wait_for(shows_name_field));
    s.type("r.txt");
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for_text("Введите N"));
    s.signal(SIGTERM);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.status(), 128 + SIGTERM);
    EXPECT_EQ(s.stty_after(), s.stty_before());
    // Both files must be empty: the screens seen above went to the terminal itself, not through
    // standard output or error.
    EXPECT_EQ(std::filesystem::file_size(s.dir() + "/out.txt"), 0u);
    EXPECT_EQ(std::filesystem::file_size(s.dir() + "/err.txt"), 0u);
    // The file is there although the run was ended at the question for N, so it is created as soon
    // as the name is entered.
    EXPECT_TRUE(std::filesystem::exists(s.dir() + "/r.txt"));
}

// Needs no tmux: a forked child gives up its terminal and becomes the program, while the parent
// collects its status and its error text.
TEST(NoTerminal, MessageOnStandardErrorAndStatus1) {
    support::temp_dir dir("gub-e2e-notty");
    ASSERT_TRUE(dir.ok());
    std::string err = dir.file("err.txt");
    pid_t p = fork();
    ASSERT_GE(p, 0);
    if (p == 0) {
        // Succeeds because a freshly forked child does not lead a process group.
        setsid();  // no controlling terminal from here on
        int n = open("/dev/null", O_RDWR);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 126 here and 127 below differ from the expected 1, so a failed setup cannot pass for the
        // program's own refusal. _exit leaves out the exit handlers and stdio buffers copied from
        // the test process.
        if (n < 0 || e < 0) _exit(126);
        dup2(n, 0);
        dup2(n, 1);
        dup2(e, 2);
        // execl takes variable arguments, so the end of the list needs a true null pointer, hence
        // the cast.
        execl(kProgram.c_str(), kProgram.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = 0;
    ASSERT_EQ(waitpid(p, &st, 0), p);
    // WEXITSTATUS has a meaning only after a normal exit, so a death by signal has to stop the
    // test here.
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    std::ifstream f(err);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_NE(ss.str().find("terminal"), std::string::npos) << ss.str();
}
