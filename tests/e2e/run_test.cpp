// SPDX-License-Identifier: MIT
// Whole dialogues of the built gub_isp on a real terminal (tmux): the name
// field, the repeat menu, complete count runs and their failure paths, each
// screen compared cell by cell, and the count files they leave.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness/dialogue.h"
#include "tests/e2e/harness/fifo_reader.h"

namespace {

using namespace e2e;
using namespace e2e::dialogue;
using clk = std::chrono::steady_clock;

// ---- The name field ---------------------------------------------------------

struct field_step {
    const char* what;
    std::vector<std::string> keys;  // key names, sent first
    std::string text;               // then typed as UTF-8
    std::string shown;              // what the field shows afterwards
};

TEST(NameField, BackspaceCyrillicAndTheTwelveCellLimit) {
    SKIP_WITHOUT_TMUX();
    const field_step steps[] = {
        {"Backspace in the empty field does nothing", {"BSpace"}, "ab", "ab"},
        {"Cyrillic letters, one cell each", {}, "Счёт", "abСчёт"},
        {"Backspace blanks the last cells", {"BSpace", "BSpace"}, "", "abСч"},
        {"the next letters go into the blanked cells", {}, "ё.txt", "abСчё.txt"},
        {"letters past the twelfth are not shown", {}, "XYZW", "abСчё.txtXYZ"},
        {"Backspace at the end takes back the twelfth", {"BSpace"}, "", "abСчё.txtXY"},
        {"a Cyrillic letter in the last cell", {}, "Я", "abСчё.txtXYЯ"},
    };
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.shows(name_screen(""), "the empty name field"));
    for (const auto& st : steps) {
        SCOPED_TRACE(st.what);
        if (!st.keys.empty()) p.s.keys(st.keys);
        if (!st.text.empty()) p.s.type(st.text);
        // The field cells in white on red, the cursor after the last shown
        // letter (column 43 once twelve are shown), the rest unchanged.
        ASSERT_TRUE(p.shows(name_screen(st.shown), st.what));
    }
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.shows(banner_screen(""), "the banner after the name"));
    // Created under the same letters in UTF-8, and nothing else.
    EXPECT_EQ(p.names(), std::set<std::string>{"abСчё.txtXYЯ"});
    EXPECT_EQ(fs::file_size(p.file("abСчё.txtXYЯ")), 0u);
}

// What terminals send unasked, arriving at the name field, types nothing:
// a colour reply, an X10 mouse click, focus reports; pasted text between its
// marks is typed.
TEST(NameField, TerminalRepliesAndReportsAreNotTyped) {
    SKIP_WITHOUT_TMUX();
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.shows(name_screen(""), "the empty name field"));
    p.s.bytes("\x1b]11;rgb:0000/0000/0000\x1b\\");
    p.s.bytes("\x1bP1$r0m\x1b\\\x1b]0;t\x07");
    p.s.bytes("\x1b[M !!\x1b[<0;5;5M\x1b[I\x1b[O");
    p.s.bytes("\x1b[200~ab\x1b[201~");
    ASSERT_TRUE(p.shows(name_screen("ab"), "the pasted letters alone"));
}

// ---- The repeat menu ----------------------------------------------------------

struct menu_step {
    const char* what;
    std::vector<std::string> keys;  // key names
    std::string raw;                // or bytes as a terminal sends them
    int lit;                        // the item highlighted afterwards
};

TEST(RepeatMenu, ArrowsAndSpaceWrapAroundEnterPicks) {
    SKIP_WITHOUT_TMUX();
    const menu_step steps[] = {
        {"Down", {"Down"}, "", 1},
        {"Down on the last item wraps to the first", {"Down"}, "", 0},
        {"Up on the first item wraps to the last", {"Up"}, "", 1},
        {"Up", {"Up"}, "", 0},
        {"Space", {"Space"}, "", 1},
        {"Space on the last item wraps to the first", {"Space"}, "", 0},
        {"Down as SS3 B (application cursor keys)", {}, "\x1bOB", 1},
        {"Up as SS3 A", {}, "\x1bOA", 0},
        {"Down as CSI B", {}, "\x1b[B", 1},
        {"a letter and a function key do nothing, then Up", {"q", "F5", "Up"}, "", 0},
        {"Tab does nothing, then Space", {"Tab", "Space"}, "", 1},
    };
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("m.txt"));
    ASSERT_TRUE(p.count("1"));
    ASSERT_TRUE(p.note("1"));
    ASSERT_TRUE(p.shows(menu_screen("1", 1, 0), "the menu, ДА highlighted"));
    for (const auto& st : steps) {
        SCOPED_TRACE(st.what);
        if (!st.keys.empty()) p.s.keys(st.keys);
        if (!st.raw.empty()) p.s.bytes(st.raw);
        ASSERT_TRUE(p.shows(menu_screen("1", 1, st.lit), st.what));
    }
    // Enter on НЕТ ends the program.
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    EXPECT_EQ(file_bytes(p.file("m.txt")), count_bytes(1));
}

// ---- Whole runs ----------------------------------------------------------------

TEST(RunLoop, FiveEveryScreenThenNo) {
    SKIP_WITHOUT_TMUX();
    program p;
    ASSERT_TRUE(p.past_welcome());
    // Every screen on the way; the bar of 15 blocks is under the menu from
    // column 26 on.
    ASSERT_TRUE(p.run("five.txt", "5", 15, 1));
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    std::string want = count_bytes(5);
    ASSERT_EQ(want.size(), 35u + 5 * 5 + 3 * 15);
    EXPECT_EQ(file_bytes(p.file("five.txt")), want);
    EXPECT_EQ(p.names(), std::set<std::string>{"five.txt"});
}

TEST(RunLoop, TwoRunsTwoNamesLeaveTwoCompleteFiles) {
    SKIP_WITHOUT_TMUX();
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.run("one.txt", "3", 6, 0));
    // ДА: the main window afresh, as in the first run.
    ASSERT_TRUE(p.run("two.txt", "27", 42, 1));
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    EXPECT_EQ(file_bytes(p.file("one.txt")), count_bytes(3));
    EXPECT_EQ(file_bytes(p.file("two.txt")), count_bytes(27));
}

TEST(RunLoop, TwoRunsSameNameLeaveTheSecondFile) {
    SKIP_WITHOUT_TMUX();
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.run("same.txt", "9", 42, 0));
    ASSERT_TRUE(p.run("same.txt", "2", 3, 1));
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    EXPECT_EQ(file_bytes(p.file("same.txt")), count_bytes(2));
}

TEST(RunLoop, CtrlAInTheMenuEndsLikeNo) {
    SKIP_WITHOUT_TMUX();
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("a.txt"));
    ASSERT_TRUE(p.count("4"));
    ASSERT_TRUE(p.note("4"));
    ASSERT_TRUE(p.shows(menu_screen("4", 10, 0), "the repeat menu"));
    p.s.keys({"C-a"});
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    EXPECT_EQ(file_bytes(p.file("a.txt")), count_bytes(4));
}

TEST(RunLoop, CyrillicFileName) {
    SKIP_WITHOUT_TMUX();
    const std::string name = "Счёт №1 ГЫ";
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.run(name, "2", 3, 1));
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    EXPECT_EQ(p.names(), std::set<std::string>{name});
    EXPECT_EQ(file_bytes(p.file(name)), count_bytes(2));
}

// ---- Failures ------------------------------------------------------------------

struct create_failure {
    const char* label;
    const char* name;                    // typed into the name field
    const char* subdir;                  // a directory made first, or null
    std::vector<std::string> keys = {};  // key names sent after the name
    const char* shown = nullptr;         // what the field then shows, if not the name
    const char* fifo = nullptr;          // a FIFO made first that no one reads, or null
    const char* after = nullptr;         // typed after the keys, or null
    const char* existing = nullptr;      // a file made first, which keeps its bytes, or null
};

void PrintTo(const create_failure& c, std::ostream* os) { *os << c.label; }

class CreateFailure : public ::testing::TestWithParam<create_failure> {};

TEST_P(CreateFailure, MessageKeyGreyScreenStatus1) {
    SKIP_WITHOUT_TMUX();
    const create_failure& c = GetParam();
    program p;
    if (c.subdir) {
        ASSERT_TRUE(fs::create_directory(p.file(c.subdir)));
    }
    if (c.fifo) {
        ASSERT_EQ(::mkfifo(p.file(c.fifo).c_str(), 0600), 0);
    }
    if (c.existing) std::ofstream(p.file(c.existing)) << "data\n";
    std::string shown = c.shown ? c.shown : c.name;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.shows(name_screen(""), "the empty name field"));
    if (*c.name) p.s.type(c.name);
    if (!c.keys.empty()) p.s.keys(c.keys);
    if (c.after) p.s.type(c.after);
    ASSERT_TRUE(p.shows(name_screen(shown), "the name typed"));
    p.s.keys({"Enter"});
    // At the console cursor, which is still at the top-left in the first run.
    view msg = view_of(screens::name_field(shown).cursor(0, 0, false).print(kCreateError));
    ASSERT_TRUE(p.shows(msg, "the create error"));
    p.s.keys({"x"});
    ASSERT_TRUE(p.ended_with(1));
    expect_terminal_restored(p.s, empty_grey());
    // Nothing was written.
    std::set<std::string> before;
    if (c.subdir) before.insert(c.subdir);
    if (c.fifo) before.insert(c.fifo);
    if (c.existing) before.insert(c.existing);
    EXPECT_EQ(p.names(), before);
    if (c.existing) {
        EXPECT_EQ(file_bytes(p.file(c.existing)), "data\n");
    }
    if (c.subdir) {
        EXPECT_TRUE(fs::is_empty(p.file(c.subdir)));
    }
}
INSTANTIATE_TEST_SUITE_P(
    Names, CreateFailure,
    ::testing::Values(create_failure{"Empty", "", nullptr}, create_failure{"Directory", "sub", "sub"},
                      create_failure{"DirectoryWithSlash", "sub/", "sub"},
                      // Control characters show as their PC symbols and are refused.
                      create_failure{"CtrlC", "x", nullptr, {"C-c", "y"}, "x♥y"},
                      create_failure{"TabAndCtrlBackslash", "a", nullptr, {"Tab", "C-\\", "z"}, "a○∟z"},
                      // Refused at once, where opening it would wait for a reader.
                      create_failure{"FifoWithoutReader", "nf", nullptr, {}, nullptr, "nf"},
                      // A key without a character stores 00h (shown blank) and
                      // its scan code's letter; the name "notes" or "ab" that
                      // the 00h would leave is not what the field shows.
                      create_failure{
                          "ArrowKey", "notes", nullptr, {"Left"}, "notes K2.txt", nullptr, "2.txt", "notes"},
                      create_failure{"CtrlSpace", "ab", nullptr, {"C-Space"}, "ab ♥cd", nullptr, "cd", "ab"},
                      // The program's own terminal.
                      create_failure{"OwnTerminal", "/dev/tty", nullptr}),
    [](const ::testing::TestParamInfo<create_failure>& i) { return std::string(i.param.label); });

// Run by root in a sticky directory that everyone may write, another user's
// link to a file of root's is not followed, whatever fs.protected_symlinks
// says: the create error, and the file keeps its bytes.
TEST(SharedDirectory, AnotherUsersLinkIsNotFollowed) {
    SKIP_WITHOUT_TMUX();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the link to another user (lchown)";
    support::temp_dir base{"gub-e2eshared"};
    ASSERT_TRUE(base.ok());
    const std::string shared = base.file("shared"), data = base.file("data");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    std::ofstream(data) << "root's data\n";
    const std::string link = shared + "/count.txt";
    ASSERT_EQ(::symlink(data.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);  // nobody's link
    options o;
    o.workdir = shared;
    program p(o);
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("count.txt"));
    ASSERT_TRUE(p.shows(view_of(screens::name_field("count.txt").cursor(0, 0, false).print(kCreateError)),
                        "the create error"));
    p.s.keys({"x"});
    ASSERT_TRUE(p.ended_with(1));
    EXPECT_EQ(file_bytes(data), "root's data\n");
    EXPECT_EQ(p.names(), std::set<std::string>{"count.txt"});
}

TEST(RunLoop, ZeroCountErrorStatus1FileEmpty) {
    SKIP_WITHOUT_TMUX();
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("zero.txt"));
    ASSERT_TRUE(p.count("0"));
    ASSERT_TRUE(p.ended_with(1));
    // "ERROR" after the echoed digit, then at once the end.
    view last = view_of(screens::banner("0").print("ERROR"));
    expect_terminal_restored(p.s, last);
    ASSERT_TRUE(fs::exists(p.file("zero.txt")));
    EXPECT_EQ(fs::file_size(p.file("zero.txt")), 0u);
}

TEST(RunLoop, FullDeviceWriteErrorStatus1) {
    SKIP_WITHOUT_TMUX();
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("/dev/full"));
    ASSERT_TRUE(p.count("5"));
    ASSERT_TRUE(p.note("5"));
    // The whole bar drawn, then the message at the console cursor (column 42,
    // row 12, 1-based), running on into the next row.
    view msg = view_of(screens::progress("5", 15).print(kWriteError));
    ASSERT_TRUE(p.shows(msg, "the write error"));
    p.s.keys({"x"});
    ASSERT_TRUE(p.ended_with(1));
    expect_terminal_restored(p.s, empty_grey());
    EXPECT_TRUE(p.names().empty());
}

// ---- The largest count ---------------------------------------------------------

// This kind of machine hands memory it has not used for a while back to its
// host, and the next write of 1.6 GB into the page cache then takes several
// times as long: 2 GB touched (in huge pages, quickly) and let go bring it
// back before a write that is timed.
void touch_memory() {
    constexpr std::size_t size = std::size_t{2} << 30;
    void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
    madvise(m, size, MADV_HUGEPAGE);
    for (std::size_t i = 0; i < size; i += 4096) static_cast<volatile char*>(m)[i] = 1;
    munmap(m, size);
}

// The bar follows the bytes handed over: into a FIFO that the test stops at
// a third of the count and then at two thirds, the page shows the bar at a
// place between empty and full each time, the second further on, and the
// full bar under the menu. The FIFO takes a MiB every 40 ms, slower than the
// console's 30 ms between looks, so every batch is followed by one.
TEST(RunLoop, TheBarFollowsASlowWrite) {
    SKIP_WITHOUT_TMUX();
    program p;
    const std::uint64_t size = count_size(4000);  // about 24 MB
    fifo_reader fifo(p.file("slow.txt"), 4000, 40ms);
    fifo.stop_at(size / 3);
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("slow.txt"));
    ASSERT_TRUE(p.count("4000"));
    ASSERT_TRUE(p.note("4000"));
    int at = 0;  // the blocks last seen
    for (std::uint64_t stop : {size / 3, 2 * size / 3}) {
        SCOPED_TRACE("stopped at byte " + std::to_string(stop));
        fifo.stop_at(stop);
        screen sc;
        ASSERT_TRUE(p.s.wait_for(
            [&](const screen& x) {
                int b = blocks_in_bar(x);
                return fifo.bytes() >= stop && b > at && b < 42 && matches(progress_screen("4000", b), x);
            },
            kDeadline, &sc))
            << "not seen with more than " << at << " blocks\n"
            << sc.dump();
        at = blocks_in_bar(sc);
    }
    fifo.stop_at(UINT64_MAX);
    fifo.pace(0ms);
    ASSERT_TRUE(p.answer("4000", 42, 1));
    ASSERT_TRUE(p.ended_with(0));
    EXPECT_EQ(fifo.result(kDeadline), "");
}

TEST(RunLoop, LargestCountBarMovesWhileWriting) {
    SKIP_WITHOUT_TMUX();
    constexpr std::uint64_t kSize = 1'652'109'896;
    program p;
    auto space = fs::space(p.dir());
    if (space.available < (std::uint64_t{4} << 30))
        GTEST_SKIP() << "less than 4 GB free in " << p.dir() << " (" << (space.available >> 20) << " MB)";

    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("big.txt"));
    ASSERT_TRUE(p.count("32767"));
    ASSERT_TRUE(p.shows(note_screen("32767"), "the size note"));
    touch_memory();
    auto t0 = clk::now();
    p.s.keys({"x"});

    // Watch the bar until the menu comes.
    std::vector<int> seen;  // block counts as they were seen, in order
    bool menu = false;
    auto deadline = t0 + 100s;
    clk::time_point t1;
    while (clk::now() < deadline) {
        screen sc = p.s.capture();
        if (sc.text(28, 47, 9) == " Посчитать еще раз? ") {
            t1 = clk::now();
            menu = true;
            break;
        }
        if (sc.text(34, 42, 9) == " Процесс ") {
            int b = blocks_in_bar(sc);
            if (seen.empty() || seen.back() != b) seen.push_back(b);
        }
    }
    ASSERT_TRUE(menu) << "no menu within 100 s\n" << p.s.capture().dump();
    double secs = std::chrono::duration<double>(t1 - t0).count();
    std::printf("[ measure  ] N = 32767: %.2f s from the key after the size note to the menu\n", secs);
    ::testing::Test::RecordProperty("write_seconds", std::to_string(secs));

    std::string trail;
    for (int b : seen) trail += " " + std::to_string(b);
    std::printf("[ measure  ] blocks seen:%s\n", trail.c_str());
    // How often it is seen moving depends on the machine's load: make bench
    // (bench_bar) has that figure. Here it may only go forward.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]) << "the bar went back:" << trail;

    // The full bar under the menu; НЕТ ends the program.
    ASSERT_TRUE(p.answer("32767", 42, 1));
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    std::string big = p.file("big.txt");
    EXPECT_EQ(fs::file_size(big), kSize);
    EXPECT_EQ(compare_with_count(big, 32767), "");
    fs::remove(big);

    // For scale, dd writing as many bytes into the same folder (shown, not judged).
    touch_memory();
    std::string dd = "dd if=/dev/zero of=" + session::quote(p.file("dd.bin")) +
                     " bs=1M count=" + std::to_string(kSize) + " iflag=count_bytes 2>/dev/null";
    auto d0 = clk::now();
    if (std::system(dd.c_str()) == 0) {
        double dd_secs = std::chrono::duration<double>(clk::now() - d0).count();
        std::printf("[ measure  ] dd of as many bytes: %.2f s; the program took %.2f times that\n", dd_secs,
                    secs / dd_secs);
    }
    fs::remove(p.file("dd.bin"));
}

}  // namespace
