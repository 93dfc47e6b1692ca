// SPDX-License-Identifier: MIT
// A terminal user's habits, end to end: the program stopped and continued by
// an interactive shell's job control (SIGTSTP and the terminal's
// SIGTTIN and SIGTTOU, fg and bg, at a prompt and during the write, and a
// start in the background), and a count file that takes its bytes slowly (a
// FIFO read at about 2 MB/s), during whose write the page, resizes, a
// return from a stop, a lost terminal and Ctrl+C are still acted on at once.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/harness/dialogue.h"
#include "tests/e2e/harness/fifo_reader.h"
#include "tests/support/process.h"

namespace {

using namespace e2e;
using namespace e2e::dialogue;
using clk = std::chrono::steady_clock;

const std::string kMax = "32767";
constexpr int kMaxN = 32767;
// About 2 MB/s: 64 KB every 30 ms. The largest count would take 14 minutes.
constexpr std::size_t kSlowChunk = 64 << 10;
constexpr auto kSlowPause = 30ms;
// How soon a change during the write must be on the screen. The program
// shows it within 250 ms on a quiet machine; this holds at ten times that
// and more, and is still far from the 5 to 18 s the program once took.
constexpr auto kPrompt = 3s;

bool menu_shown(const screen& s) { return s.text(28, 47, 9) == " Посчитать еще раз? "; }
bool notice_shown(const screen& s) { return s.text(0).rfind("Терминал мал:", 0) == 0; }

// Polls the pane (without waiting for it to settle) until pred holds; the
// time that took, or -1 ms at the deadline. The last picture in *last.
duration within(const session& s, const std::function<bool(const screen&)>& pred, duration deadline,
                screen* last = nullptr) {
    auto t0 = clk::now();
    for (;;) {
        screen sc = s.capture();
        bool ok = pred(sc);
        if (last) *last = sc;
        auto took = std::chrono::duration_cast<duration>(clk::now() - t0);
        if (ok) return took;
        if (took > deadline) return duration(-1);
        std::this_thread::sleep_for(5ms);
    }
}

// Expects v on the screen within kPrompt; prints how long it took.
bool shown_soon(const program& p, const view& v, const std::string& what) {
    screen sc;
    duration took = within(
        p.s, [&](const screen& x) { return matches(v, x); }, kPrompt, &sc);
    if (took.count() < 0) {
        ADD_FAILURE() << what << ": not shown within " << kPrompt.count() << " s\n"
                      << differences(v.p, sc) << sc.dump();
        return false;
    }
    std::printf("[ measure  ] %s: shown after %lld ms\n", what.c_str(), static_cast<long long>(took.count()));
    return true;
}

// ---- An interactive shell with job control -------------------------------------------

// bash in the pane, the program run from its command line. The program's
// pid goes to gub.pid; the terminal's modes as the program found them to
// `found`, as it left them to `after`.
class shell {
public:
    shell() : p(bash_options(), "bash --norc --noprofile -i") {}

    program p;

    // Runs the program from the shell, in the foreground or with &.
    void start(bool background) const {
        ASSERT_TRUE(p.s.wait_for_text("$ ")) << p.s.capture().dump();
        std::string run = "sh -c 'echo $$ >gub.pid && exec \"$0\"' " + session::quote(kProgram);
        p.s.type("stty -g >found; " + run + (background ? " &" : "; stty -g >after"));
        p.s.keys({"Enter"});
    }
    // A command line typed to the shell.
    void command(const std::string& line) const {
        p.s.type(line);
        p.s.keys({"Enter"});
    }
    pid_t pid() const {
        for (auto end = clk::now() + kDeadline; clk::now() < end; std::this_thread::sleep_for(10ms)) {
            std::ifstream f(p.file("gub.pid"));
            pid_t id = -1;
            if (f >> id && id > 0) return id;
        }
        return -1;
    }
    // The process's state letter from /proc (T: stopped), or '?'.
    static char state(pid_t id) {
        std::ifstream f("/proc/" + std::to_string(id) + "/stat");
        std::string line;
        std::getline(f, line);
        std::size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
    }
    // Waits until the process is stopped (or, with stopped false, runs).
    static bool becomes(pid_t id, bool stopped, duration deadline = kDeadline) {
        for (auto end = clk::now() + deadline; clk::now() < end; std::this_thread::sleep_for(10ms))
            if ((state(id) == 'T') == stopped) return true;
        return false;
    }
    std::string modes(const std::string& name) const {
        std::string m = file_bytes(p.file(name));
        while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
        return m;
    }
    // After the farewell and the program's end (the shell's prompt below
    // it): the modes it left are those it found.
    void expect_modes_given_back() const {
        EXPECT_TRUE(p.s.wait_for_text("До свидания!")) << "no farewell\n" << p.s.capture().dump();
        for (auto end = clk::now() + kDeadline; modes("after").empty() && clk::now() < end;)
            std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(modes("found").empty());
        EXPECT_EQ(modes("after"), modes("found")) << "the terminal's modes were not given back as found";
    }

private:
    static options bash_options() {
        options o;
        o.env = {"PS1=$ ", "HISTFILE=/dev/null"};
        return o;
    }
};

// While stopped or in the background, the terminal is the shell's: not in
// the program's modes, and the shell's prompt below what the program left.
void expect_shells_terminal(const shell& sh, const std::string& raw, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NE(sh.p.s.stty_now(), raw) << "the terminal is still in the program's modes";
    screen sc = sh.p.s.settle(2s);
    bool prompt = false;
    for (int y = sc.rows - 1; y >= 0 && !prompt; --y) prompt = sc.text(y).rfind("$ ", 0) == 0;
    EXPECT_TRUE(prompt) << "no shell prompt\n" << sc.dump();
}

struct stop_case {
    const char* label;
    int sig;
    bool bg;  // bg before fg
};

void PrintTo(const stop_case& c, std::ostream* os) { *os << c.label; }

class AtThePrompt : public ::testing::TestWithParam<stop_case> {};

// Stopped at the name prompt (by SIGTSTP, or by the terminal's
// SIGTTIN or SIGTTOU) and continued by fg, or by bg and then fg: in the
// background the program stops again at once, as a read would stop it; back
// in the foreground its modes and the whole page are back and keys work
// again. bg then fg used to leave the terminal cooked and the program deaf.
TEST_P(AtThePrompt, ModesAndPageBackInTheForeground) {
    SKIP_WITHOUT_TMUX();
    const stop_case& c = GetParam();
    shell sh;
    const program& p = sh.p;
    sh.start(false);
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.shows(name_screen(""), "the name field"));
    p.s.type("ab");
    ASSERT_TRUE(p.shows(name_screen("ab"), "the name typed"));
    const std::string raw = p.s.stty_now();
    pid_t pid = sh.pid();
    ASSERT_GT(pid, 0);

    EXPECT_EQ(p.s.format("#{mouse_any_flag}#{mouse_sgr_flag}"), "11") << "mouse reports off while it runs";

    ::kill(pid, c.sig);
    ASSERT_TRUE(shell::becomes(pid, true)) << "not stopped";
    ASSERT_TRUE(p.s.wait_for_text("Stopped")) << p.s.capture().dump();
    expect_shells_terminal(sh, raw, "stopped");
    EXPECT_EQ(p.s.format("#{mouse_any_flag}#{mouse_sgr_flag}"), "00") << "mouse reports left on when stopped";
    if (c.bg) {
        sh.command("bg");
        // Continued in the background (the shell says so, the job's line
        // ending in &), where it waits for a key: stopped again, as a read
        // would stop it.
        ASSERT_TRUE(p.s.wait_for([](const screen& x) {
            for (int y = 0; y < x.rows; ++y)
                if (std::string t = x.text(y); t.find("[1]+") == 0 && t.find(" &") != std::string::npos)
                    return true;
            return false;
        })) << p.s.capture().dump();
        EXPECT_TRUE(shell::becomes(pid, true)) << "in the background at a key wait, and not stopped";
        expect_shells_terminal(sh, raw, "in the background");
    }
    sh.command("fg");
    ASSERT_TRUE(p.shows(name_screen("ab"), "the page again after fg"));
    EXPECT_EQ(p.s.stty_now(), raw) << "not in the program's modes after fg";
    EXPECT_EQ(p.s.format("#{mouse_any_flag}#{mouse_sgr_flag}"), "11") << "mouse reports not on after fg";
    p.s.type("c");
    ASSERT_TRUE(p.shows(name_screen("abc"), "a key after fg"));
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.count("1"));
    ASSERT_TRUE(p.note("1"));
    ASSERT_TRUE(p.answer("1", 1, 1));
    sh.expect_modes_given_back();
    EXPECT_EQ(file_bytes(p.file("abc")), count_bytes(1));
}

INSTANTIATE_TEST_SUITE_P(
    JobControl, AtThePrompt,
    ::testing::Values(stop_case{"Tstp_Fg", SIGTSTP, false}, stop_case{"Tstp_BgFg", SIGTSTP, true},
                      stop_case{"Ttin_Fg", SIGTTIN, false}, stop_case{"Ttin_BgFg", SIGTTIN, true},
                      stop_case{"Ttou_Fg", SIGTTOU, false}, stop_case{"Ttou_BgFg", SIGTTOU, true}),
    [](const ::testing::TestParamInfo<stop_case>& i) { return std::string(i.param.label); });

// `gub_isp &`: stopped before it draws anything, the shell's screen left
// alone; fg brings the welcome, the dialogue works, and the modes it gives
// back at the end are those the shell had when it came to the foreground.
TEST(JobControl, StartedInTheBackground) {
    SKIP_WITHOUT_TMUX();
    shell sh;
    const program& p = sh.p;
    sh.start(true);
    pid_t pid = sh.pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(shell::becomes(pid, true)) << "not stopped in the background";
    std::this_thread::sleep_for(200ms);
    screen sc = p.s.capture();
    EXPECT_TRUE(sc.contains("stty -g >found")) << "the shell's lines are gone\n" << sc.dump();
    EXPECT_FALSE(sc.contains("░░░")) << "drawn from the background\n" << sc.dump();
    sh.command("fg");
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.run("a", "1", 1, 1));
    ASSERT_TRUE(p.s.wait_for([](const screen& x) { return x.text(x.rows - 1).rfind("$ ", 0) == 0; }))
        << "no prompt after the program\n"
        << p.s.capture().dump();
    sh.command("stty -g >after");
    sh.expect_modes_given_back();
    EXPECT_EQ(file_bytes(p.file("a")), count_bytes(1));
}

// Stopped during a slow write and continued with bg, the write goes on in
// the background without a cell drawn; fg brings the page back at once (it
// used to wait for the next block of the bar, 38 MB further on). Should the
// write end in the background, the program stops at the menu until fg.
TEST(JobControl, StoppedDuringTheWriteGoesOnInTheBackground) {
    SKIP_WITHOUT_TMUX();
    shell sh;
    const program& p = sh.p;
    fifo_reader fifo(p.file("pipe"), kMaxN, kSlowPause, kSlowChunk);
    sh.start(false);
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("pipe"));
    ASSERT_TRUE(p.count(kMax));
    ASSERT_TRUE(p.shows(note_screen(kMax), "the size note"));
    p.s.keys({"x"});
    ASSERT_TRUE(shown_soon(p, progress_screen(kMax, 0), "the progress window"));
    const std::string raw = p.s.stty_now();
    pid_t pid = sh.pid();
    ASSERT_GT(pid, 0);

    ::kill(pid, SIGTSTP);
    ASSERT_TRUE(shell::becomes(pid, true)) << "not stopped";
    ASSERT_TRUE(p.s.wait_for_text("Stopped")) << p.s.capture().dump();
    expect_shells_terminal(sh, raw, "stopped");
    sh.command("bg");
    ASSERT_TRUE(shell::becomes(pid, false));
    std::uint64_t at_bg = fifo.bytes();
    for (auto end = clk::now() + kDeadline; fifo.bytes() <= at_bg + (512u << 10) && clk::now() < end;)
        std::this_thread::sleep_for(10ms);
    EXPECT_GT(fifo.bytes(), at_bg + (512u << 10)) << "the write does not go on in the background";
    EXPECT_NE(shell::state(pid), 'T') << "stopped in the background during the write";
    expect_shells_terminal(sh, raw, "writing in the background");

    sh.command("fg");
    ASSERT_TRUE(shown_soon(p, progress_screen(kMax, 0), "the page after fg"));
    EXPECT_EQ(p.s.stty_now(), raw) << "not in the program's modes after fg";

    // Once more into the background, where the write now ends: at the menu,
    // which waits for a key, the program stops itself; fg brings the menu.
    ::kill(pid, SIGTSTP);
    ASSERT_TRUE(shell::becomes(pid, true)) << "not stopped";
    ASSERT_TRUE(p.s.wait_for_text("Stopped")) << p.s.capture().dump();
    sh.command("bg");
    ASSERT_TRUE(shell::becomes(pid, false));
    fifo.pace(0ms);
    // (The file stays open at the menu: the FIFO ends only at the farewell.)
    for (auto end = clk::now() + 180s; fifo.bytes() < count_size(kMaxN) && clk::now() < end;)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(fifo.bytes(), count_size(kMaxN)) << "the write did not end in the background";
    ASSERT_TRUE(shell::becomes(pid, true)) << "not stopped at the menu in the background";
    expect_shells_terminal(sh, raw, "at the menu in the background");
    sh.command("fg");
    ASSERT_TRUE(p.shows(menu_screen(kMax, 42, 0), "the menu after fg"));
    ASSERT_TRUE(p.answer(kMax, 42, 1));
    sh.expect_modes_given_back();
    EXPECT_EQ(fifo.result(30s), "");
}

// ---- A slow destination ------------------------------------------------------------

// A resize to 60x20 and back: the notice, then the page, each at once.
void resize_and_back(const program& p, const std::string& when) {
    p.s.resize(60, 20);
    duration took = within(p.s, notice_shown, kPrompt);
    EXPECT_GE(took.count(), 0) << "no notice within a second of the resize " << when << "\n"
                               << p.s.capture().dump();
    std::printf("[ measure  ] the notice %s after %lld ms\n", when.c_str(),
                static_cast<long long>(took.count()));
    p.s.resize(80, 25);
    EXPECT_TRUE(shown_soon(p, progress_screen(kMax, 0), "the page after growing back " + when));
}

// The largest count into a FIFO read at about 2 MB/s: the progress window
// comes at once after the key (it used to wait 18 s for the first block
// point); a resize to 60x20 brings the notice, growing back brings the page,
// each at once (11 s and 5 s before), and so while the reader takes nothing
// at all; a key typed during the write is kept for the menu.
TEST(SlowFifo, PageResizesAndTypeAheadDuringTheWrite) {
    SKIP_WITHOUT_TMUX();
    program p;
    fifo_reader fifo(p.file("pipe"), kMaxN, kSlowPause, kSlowChunk);
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("pipe"));
    ASSERT_TRUE(p.count(kMax));
    ASSERT_TRUE(p.shows(note_screen(kMax), "the size note"));
    p.s.keys({"x"});
    ASSERT_TRUE(shown_soon(p, progress_screen(kMax, 0), "the progress window"));
    resize_and_back(p, "at 2 MB/s");
    fifo.pace(24h);
    std::this_thread::sleep_for(200ms);
    resize_and_back(p, "with the reader stalled");

    p.s.keys({"Down"});
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(menu_shown(p.s.capture())) << "the write ended too soon for the test";
    fifo.pace(0ms);
    // In a sanitized build under load the rest of the write takes a while.
    ASSERT_TRUE(p.s.wait_for(menu_shown, 180s)) << p.s.capture().dump();
    ASSERT_TRUE(p.shows(menu_screen(kMax, 42, 1), "the menu, the Down typed during the write taken"));
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.ended_with(0));
    EXPECT_EQ(fifo.result(30s), "");
}

struct break_case {
    const char* label;
    bool fifo;     // a slow FIFO; else an ordinary file (as fast as the disk)
    bool stalled;  // the FIFO's reader takes nothing more once the write is seen
};

void PrintTo(const break_case& c, std::ostream* os) { *os << c.label; }

class CtrlC : public ::testing::TestWithParam<break_case> {};

// Ctrl+C during the write ends the program at once as interrupted, also
// while the FIFO's reader takes nothing (it used to wait for the menu's
// keyboard poll, after the whole write): the terminal
// given back with the bar as it stood, the count file a whole start of the
// count, no blocks reserved past its end.
TEST_P(CtrlC, DuringTheWriteEndsAtOnce) {
    SKIP_WITHOUT_TMUX();
    const break_case& c = GetParam();
    program p;
    std::optional<fifo_reader> fifo;
    if (c.fifo) {
        fifo.emplace(p.file("f"), kMaxN, kSlowPause, kSlowChunk);
    } else if (auto sp = fs::space(p.dir()); sp.available < (std::uint64_t{4} << 30)) {
        GTEST_SKIP() << "less than 4 GB free in " << p.dir();
    }
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("f"));
    ASSERT_TRUE(p.count(kMax));
    ASSERT_TRUE(p.shows(note_screen(kMax), "the size note"));
    p.s.keys({"x"});
    screen sc;
    ASSERT_GE(within(
                  p.s, [](const screen& x) { return x.text(34, 42, 9) == " Процесс "; }, kDeadline, &sc)
                  .count(),
              0)
        << sc.dump();
    pid_t pid = p.s.pid();
    ASSERT_GT(pid, 0);
    if (c.stalled) {
        fifo->pace(24h);
        std::this_thread::sleep_for(200ms);
    }
    p.s.keys({"C-c"});
    auto t0 = clk::now();
    while (!support::process_gone(pid) && clk::now() - t0 < 10s) std::this_thread::sleep_for(5ms);
    auto took = std::chrono::duration_cast<duration>(clk::now() - t0);
    ASSERT_TRUE(support::process_gone(pid)) << "still running 10 s after Ctrl+C\n" << p.s.capture().dump();
    std::printf("[ measure  ] ended %lld ms after Ctrl+C\n", static_cast<long long>(took.count()));
    EXPECT_LT(took, kPrompt);
    ASSERT_TRUE(p.ended_with(128 + SIGINT));
    std::optional<screen> last = p.s.last_page();
    ASSERT_TRUE(last) << p.s.capture(true).dump();
    expect_terminal_restored(p.s, progress_screen(kMax, blocks_in_bar(*last)));
    if (c.fifo) {
        fifo->pace(0ms);
        EXPECT_EQ(fifo->result(kDeadline, true), "");
        EXPECT_GT(fifo->bytes(), 0u);
    } else {
        const std::string f = p.file("f");
        EXPECT_LT(fs::file_size(f), count_size(kMaxN)) << "the write was over before Ctrl+C";
        EXPECT_EQ(compare_with_count(f, kMaxN, true), "");
        struct stat st;
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_LE(static_cast<std::uint64_t>(st.st_blocks) * 512,
                  static_cast<std::uint64_t>(st.st_size) + (1u << 20))
            << "blocks reserved past the end were not given back";
    }
}

INSTANTIATE_TEST_SUITE_P(SlowFifo, CtrlC,
                         ::testing::Values(break_case{"Fifo", true, false},
                                           break_case{"FifoStalled", true, true},
                                           break_case{"OrdinaryFile", false, false}),
                         [](const ::testing::TestParamInfo<break_case>& i) {
                             return std::string(i.param.label);
                         });

// The terminal going away during the slow write, SIGHUP ignored as under
// nohup and the reader stalled: the program ends at once (it used to notice
// only at the next block of the bar, 38 MB further on).
TEST(SlowFifo, TerminalGoneEndsAtOnce) {
    SKIP_WITHOUT_TMUX();
    options o;
    o.before_exec = "trap '' HUP";
    program p(o);
    fifo_reader fifo(p.file("pipe"), kMaxN, kSlowPause, kSlowChunk);
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("pipe"));
    ASSERT_TRUE(p.count(kMax));
    ASSERT_TRUE(p.note(kMax));
    ASSERT_TRUE(shown_soon(p, progress_screen(kMax, 0), "the progress window"));
    pid_t pid = p.s.pid();
    ASSERT_GT(pid, 0);
    fifo.pace(24h);  // nothing to write for now: only the terminal can wake the program
    std::this_thread::sleep_for(200ms);
    p.s.tmux({"kill-pane", "-t", "e2e"});
    auto t0 = clk::now();
    while (!support::process_gone(pid) && clk::now() - t0 < 10s) std::this_thread::sleep_for(5ms);
    auto took = std::chrono::duration_cast<duration>(clk::now() - t0);
    ASSERT_TRUE(support::process_gone(pid)) << "still running 10 s after the terminal went away";
    std::printf("[ measure  ] ended %lld ms after the terminal went away\n",
                static_cast<long long>(took.count()));
    EXPECT_LT(took, kPrompt);
    fifo.pace(0ms);
    EXPECT_EQ(fifo.result(kDeadline, true), "");
}

}  // namespace
