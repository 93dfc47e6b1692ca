// SPDX-License-Identifier: MIT
// Faults from outside while gub_isp runs on a real terminal (tmux): the disk
// filling during the write, signals during the write and at the prompts, the
// terminal going away, the terminal resized again and again, and storms of
// random keys at every prompt. Whatever happens, the program ends through a
// path of its own or as the signal says, gives the terminal back, and leaves
// count files holding only whole bytes of what it meant to write.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

using support::process_gone;

// Waits until the process has ended; how long that took, or -1 at the deadline.
std::chrono::milliseconds wait_gone(pid_t p, duration deadline) {
    auto t0 = clk::now();
    while (!process_gone(p)) {
        if (clk::now() - t0 > deadline) return duration(-1);
        std::this_thread::sleep_for(5ms);
    }
    return std::chrono::duration_cast<duration>(clk::now() - t0);
}

// The program's last picture, once the harness's "[exit N]" line is shown.
std::optional<screen> last_page(const session& s) {
    s.after_exit();
    return s.last_page();
}

// Whether some 25 rows of a capture (with its history) show the page.
bool in_history(const screen& all, const page& want) {
    for (int top = 0; top + screens::kRows <= all.rows; ++top)
        if (differences(want, all, top).empty()) return true;
    return false;
}

bool menu_shown(const screen& s) { return s.text(28, 47, 9) == " Посчитать еще раз? "; }
bool writing(const screen& s, int blocks) {
    return s.text(34, 42, 9) == " Процесс " && !menu_shown(s) && blocks_in_bar(s) >= blocks;
}

// Sends the key after the size note of the largest count and waits until
// the write has begun: until `begun` holds (by default, f.txt has bytes).
// It is looked at every fraction of a millisecond, apart from the terminal,
// so that even a write that takes well under a second is caught early on.
// With `shown` set, then also until the terminal shows the write (the
// console's first look comes after the first batch).
bool start_large_write(const program& p, std::function<bool()> begun = {}, bool shown = true) {
    if (!p.shows(note_screen(kMax), "the size note")) return false;
    if (!begun)
        begun = [f = p.file("f.txt")] {
            std::error_code e;
            return fs::file_size(f, e) > 0 && !e;
        };
    p.s.keys({"x"});
    bool ok = false;
    for (auto end = clk::now() + kDeadline; !ok && clk::now() < end; std::this_thread::sleep_for(200us))
        ok = begun();
    screen sc;
    if (ok && shown)
        ok = p.s.poll_for([](const screen& x) { return writing(x, 0) || menu_shown(x); }, kDeadline, &sc) &&
             writing(sc, 0);
    if (!ok) ADD_FAILURE() << "the write was not seen under way\n" << p.s.capture().dump();
    return ok;
}

// Skips a test that writes up to the largest count file where there is no room.
#define SKIP_WITHOUT_ROOM_FOR_THE_LARGEST(dir)                             \
    if (auto sp = fs::space(dir); sp.available < (std::uint64_t{4} << 30)) \
    GTEST_SKIP() << "less than 4 GB free in " << (dir) << " (" << (sp.available >> 20) << " MB)"

// "" when the file is the count for some N (or empty, or the header alone):
// what a run leaves that was not cut short.
std::string whole_count(const std::string& path) {
    std::uint64_t size = fs::file_size(path);
    if (size == 0) return "";
    int n = oracle::count_of_size(size, kMaxN);
    if (n < 0) return path + ": " + std::to_string(size) + " bytes, not a whole count";
    return compare_with_count(path, n);
}

// "" when the file holds no blocks past its length: a count that ended early
// gave back the space reserved for the rest of it.
std::string no_blocks_past_end(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "cannot stat " + path;
    // The last block in part, and room for the file's extent tree.
    auto blk = static_cast<std::uint64_t>(st.st_blksize);
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size),
                  held = static_cast<std::uint64_t>(st.st_blocks) * 512;
    std::printf("[ measure  ] %ju bytes, %ju allocated\n", static_cast<std::uintmax_t>(size),
                static_cast<std::uintmax_t>(held));
    if (held <= (size + blk - 1) / blk * blk + (64u << 10)) return "";
    return path + ": " + std::to_string(size) + " bytes but " + std::to_string(held) + " allocated";
}

// ---- The disk filling during the write ------------------------------------------

// A small file system mounted on a directory of its own, unmounted at the
// end: a tmpfs, or ext4 in an image file on a loop device (where the writer
// reserves the file's blocks).
class small_disk {
public:
    small_disk(const std::string& type, const std::string& size) {
        if (type == "ext4") {
            std::string image = image_dir_.path() + "/disk.img";
            std::string make = "truncate -s " + size + " " + image + " && mkfs.ext4 -q -F " + image +
                               " >/dev/null 2>&1 && mount -o loop,nosuid,nodev " + image + " " + dir_.path() +
                               " >/dev/null 2>&1 && chmod 0755 " + dir_.path();
            if (std::system(make.c_str()) == 0) mounted_ = true;
            else error_ = "mkfs.ext4 or the loop mount failed";
        } else if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           ("size=" + size + ",mode=0755").c_str()) == 0) {
            mounted_ = true;
        } else {
            error_ = std::strerror(errno);
        }
    }
    ~small_disk() {
        // A lazy unmount lets the loop device go once the file system is free.
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return dir_.path(); }

private:
    support::temp_dir image_dir_{"gub-e2eimg"}, dir_{"gub-e2erun"};
    bool mounted_ = false;
    std::string error_;
};

struct disk_fault {
    const char* label;
    const char* name;         // typed as the file name
    const char* disk_type;    // "tmpfs" or "ext4": a small one as the working directory, or null
    const char* disk;         // its size
    const char* before_exec;  // shell commands before the program, or null
    std::uint64_t min_size;   // the file holds at least this much when the write fails
};

void PrintTo(const disk_fault& c, std::ostream* os) { *os << c.label; }

class DiskFull : public ::testing::TestWithParam<disk_fault> {};

// The largest count where it cannot fit: the bar as far as it came, the write
// error, a key, status 1; the file holds the start of the count, up to where
// the disk was full.
TEST_P(DiskFull, WriteErrorKeyStatus1FileHoldsWholeStart) {
    SKIP_WITHOUT_TMUX();
    const disk_fault& c = GetParam();
    if (std::string(c.name) == "/dev/full" && !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    std::optional<small_disk> disk;
    options o;
    if (c.disk_type) {
        disk.emplace(c.disk_type, c.disk);
        if (!disk->mounted())
            GTEST_SKIP() << "cannot mount a " << c.disk << " " << c.disk_type << " here (" << disk->error()
                         << ")";
        o.workdir = disk->path();
    }
    if (c.before_exec) o.before_exec = c.before_exec;
    program p(o);
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name(c.name));
    ASSERT_TRUE(p.count(kMax));
    ASSERT_TRUE(p.note(kMax));

    screen sc;
    ASSERT_TRUE(
        p.s.wait_for([](const screen& x) { return x.contains(kWriteError.substr(0, 20)); }, kDeadline, &sc))
        << "no write error\n"
        << sc.dump();
    // The bar as far as it came, the message at the console cursor.
    int blocks = blocks_in_bar(sc);
    EXPECT_LT(blocks, 42);
    view msg = view_of(screens::progress(kMax, blocks).print(kWriteError));
    ASSERT_TRUE(p.shows(msg, "the write error"));
    p.s.keys({"x"});
    ASSERT_TRUE(p.ended_with(1));
    expect_terminal_restored(p.s, empty_grey());

    if (std::string(c.name) != "/dev/full") {
        std::string f = p.file(c.name);
        ASSERT_TRUE(fs::exists(f));
        EXPECT_GE(fs::file_size(f), c.min_size) << "the write gave up before the disk was full";
        std::printf("[ measure  ] the write failed after %ju bytes, %d blocks\n",
                    static_cast<std::uintmax_t>(fs::file_size(f)), blocks);
        EXPECT_EQ(compare_with_count(f, kMaxN, true), "");
        EXPECT_EQ(no_blocks_past_end(f), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DiskFull,
    ::testing::Values(disk_fault{"DevFull", "/dev/full", nullptr, nullptr, nullptr, 0},
                      // 64 MB: the bar moves before the disk is full.
                      disk_fault{"SmallTmpfs", "big.txt", "tmpfs", "64m", nullptr, 63u << 20},
                      // The reservation refused for want of room (after taking
                      // part of it): the write goes on as it would without and
                      // fills what the 64 MB hold for files (about 50 MB).
                      disk_fault{"SmallExt4", "big.txt", "ext4", "64m", nullptr, 48u << 20},
                      // The file size limit of the shell, in 512-byte blocks:
                      // 4 MB (where the whole size was reserved beforehand).
                      disk_fault{"FileSizeLimit", "big.txt", nullptr, nullptr, "ulimit -f 8192", 4u << 20}),
    [](const ::testing::TestParamInfo<disk_fault>& i) { return std::string(i.param.label); });

// ---- The reservation where it pays ----------------------------------------------------

struct reserve_case {
    const char* label;
    const char* disk_type;  // a 2 GB one as the working directory: room for the largest count
    bool reserved;          // the file's whole size is set aside before it is written
};

void PrintTo(const reserve_case& c, std::ostream* os) { *os << c.label; }

class Reservation : public ::testing::TestWithParam<reserve_case> {};

// Whether the process is stopped (state T in /proc) by the deadline.
bool wait_stopped(pid_t pid) {
    for (auto end = clk::now() + kDeadline; clk::now() < end; std::this_thread::sleep_for(10ms)) {
        std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(f, line);
        std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T') return true;
    }
    return false;
}

// Stopped during the write of the largest count, the file holds its whole
// size in blocks ahead of its length on ext4, and on tmpfs, where a
// reservation would only cost, no more blocks than its length needs.
TEST_P(Reservation, BlocksAheadOfTheLengthOnlyWhereItPays) {
    SKIP_WITHOUT_TMUX();
    const reserve_case& c = GetParam();
    small_disk disk(c.disk_type, "2g");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a 2 GB " << c.disk_type << " here (" << disk.error() << ")";
    options o;
    o.workdir = disk.path();
    program p(o);
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("f.txt"));
    ASSERT_TRUE(p.count(kMax));
    pid_t pid = p.s.pid();
    ASSERT_GT(pid, 0);
    // Stopped as soon as the first bytes are there, without a look at the
    // terminal first: on tmpfs the whole write takes well under a second.
    ASSERT_TRUE(start_large_write(p, {}, false));
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // Looked at once the program has stopped: a write still under way would
    // show pages that are only being filled.
    EXPECT_TRUE(wait_stopped(pid)) << "the program did not stop";
    struct stat st;
    int r = ::stat(p.file("f.txt").c_str(), &st);
    // Ended while stopped: the signal comes with the continuation.
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);
    ASSERT_EQ(r, 0);
    auto size = static_cast<std::uint64_t>(st.st_size), held = static_cast<std::uint64_t>(st.st_blocks) * 512;
    std::printf("[ measure  ] %s: %ju bytes written, %ju allocated\n", c.disk_type,
                static_cast<std::uintmax_t>(size), static_cast<std::uintmax_t>(held));
    EXPECT_LT(size, count_size(kMaxN));
    if (c.reserved) {
        EXPECT_GE(held, count_size(kMaxN)) << "the count's blocks are not reserved";
    } else {
        EXPECT_LE(held, (size + 4095) / 4096 * 4096) << "blocks reserved where that only costs";
    }
    ASSERT_TRUE(p.ended_with(128 + SIGTERM));
    EXPECT_EQ(no_blocks_past_end(p.file("f.txt")), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, Reservation,
                         ::testing::Values(reserve_case{"Ext4", "ext4", true},
                                           reserve_case{"Tmpfs", "tmpfs", false}),
                         [](const ::testing::TestParamInfo<reserve_case>& i) {
                             return std::string(i.param.label);
                         });

// ---- Signals during the write and at the prompts -------------------------------------

enum class stage { name, digits, note, write, menu };

struct signal_fault {
    std::string label;
    int sig;
    stage at;
};

void PrintTo(const signal_fault& c, std::ostream* os) { *os << c.label; }

class Signal : public ::testing::TestWithParam<signal_fault> {};

// Ends at once as the signal says, the terminal given back with the last
// picture kept; the count file holds what was handed to the system, a whole
// start of the count.
TEST_P(Signal, EndsAtOnceTerminalRestoredFileWhole) {
    SKIP_WITHOUT_TMUX();
    const signal_fault& c = GetParam();
    program p;
    if (c.at == stage::write) {
        SKIP_WITHOUT_ROOM_FOR_THE_LARGEST(p.dir());
    }
    const std::string digits = c.at == stage::write ? kMax : "5";
    view last;
    ASSERT_TRUE(p.past_welcome());
    if (c.at == stage::name) {
        ASSERT_TRUE(p.shows(name_screen(""), "the name field"));
        p.s.type("ab");
        last = name_screen("ab");
        ASSERT_TRUE(p.shows(last, "the name typed"));
    } else {
        ASSERT_TRUE(p.name("f.txt"));
        if (c.at == stage::digits) {
            ASSERT_TRUE(p.shows(banner_screen(""), "the banner"));
            p.s.type("12");
            last = banner_screen("12");
            ASSERT_TRUE(p.shows(last, "the digits"));
        } else {
            ASSERT_TRUE(p.count(digits));
            if (c.at == stage::note) {
                last = note_screen(digits);
                ASSERT_TRUE(p.shows(last, "the size note"));
            } else if (c.at == stage::write) {
                ASSERT_TRUE(start_large_write(p));
            } else {
                ASSERT_TRUE(p.note(digits));
                last = menu_screen(digits, 15, 0);
                ASSERT_TRUE(p.shows(last, "the menu"));
            }
        }
    }

    pid_t pid = p.s.pid();
    ASSERT_GT(pid, 0);
    p.s.signal(c.sig);
    auto took = wait_gone(pid, 5s);
    ASSERT_GE(took.count(), 0) << "still running 5 s after the signal\n" << p.s.capture().dump();
    // Alone it ends within a few milliseconds; the bound leaves room for the
    // give-back of reserved blocks waiting on a journal busy with other writes.
    EXPECT_LT(took, 2s) << "took " << took.count() << " ms to end";
    std::printf("[ measure  ] ended %lld ms after the signal\n", static_cast<long long>(took.count()));
    ASSERT_TRUE(p.ended_with(128 + c.sig));

    if (c.at == stage::write) {
        // The bar as far as it came.
        std::optional<screen> lp = last_page(p.s);
        ASSERT_TRUE(lp) << p.s.capture(true).dump();
        last = progress_screen(kMax, blocks_in_bar(*lp));
    }
    expect_terminal_restored(p.s, last);

    if (c.at == stage::name) {
        EXPECT_TRUE(p.names().empty());
    } else if (c.at == stage::write) {
        std::string f = p.file("f.txt");
        EXPECT_GT(fs::file_size(f), 0u);
        EXPECT_LT(fs::file_size(f), count_size(kMaxN));
        EXPECT_EQ(compare_with_count(f, kMaxN, true), "");
        EXPECT_EQ(no_blocks_past_end(f), "");
        std::printf("[ measure  ] %ju bytes written when the signal came\n",
                    static_cast<std::uintmax_t>(fs::file_size(f)));
    } else if (c.at == stage::menu) {
        EXPECT_EQ(file_bytes(p.file("f.txt")), count_bytes(5));
    } else {
        EXPECT_EQ(fs::file_size(p.file("f.txt")), 0u);
    }
}

std::vector<signal_fault> signal_faults() {
    std::vector<signal_fault> v;
    const std::pair<const char*, stage> stages[] = {{"Name", stage::name},
                                                    {"Digits", stage::digits},
                                                    {"Note", stage::note},
                                                    {"Write", stage::write},
                                                    {"Menu", stage::menu}};
    for (auto [sname, st] : stages) {
        v.push_back({std::string("Term_") + sname, SIGTERM, st});
        v.push_back({std::string("Hup_") + sname, SIGHUP, st});
    }
    // Every other signal whose default action ends the program (SIGINT,
    // SIGQUIT and the faults are tried at the welcome by
    // Ending.RestoresTheTerminal), but SIGXFSZ and SIGPIPE: the program
    // ignores those, so that a file size limit or a reader gone gives the
    // write error (DiskFull.FileSizeLimit, BrokenPipe.*).
    // clang-format off
    const std::pair<const char*, int> others[] = {
        {"Usr1", SIGUSR1}, {"Usr2", SIGUSR2}, {"Alrm", SIGALRM}, {"Vtalrm", SIGVTALRM},
        {"Prof", SIGPROF}, {"Xcpu", SIGXCPU}, {"Sys", SIGSYS},   {"Trap", SIGTRAP},
        {"Io", SIGIO},     {"Pwr", SIGPWR},   {"Stkflt", SIGSTKFLT}, {"Rtmin", SIGRTMIN},
        {"Rtmax", SIGRTMAX},
    };
    // clang-format on
    for (auto [name, sig] : others) v.push_back({std::string(name) + "_Digits", sig, stage::digits});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Faults, Signal, ::testing::ValuesIn(signal_faults()),
                         [](const ::testing::TestParamInfo<signal_fault>& i) { return i.param.label; });

// ---- The terminal going away during the write ------------------------------------------

struct hangup_fault {
    const char* label;
    std::vector<std::string> command;  // what takes the terminal away
    bool ignore_hup;                   // SIGHUP ignored, as under nohup
};

void PrintTo(const hangup_fault& c, std::ostream* os) { *os << c.label; }

class TerminalGone : public ::testing::TestWithParam<hangup_fault> {};

// The program ends soon after its terminal is gone instead of writing on
// for a terminal that is no more; the file holds a whole start of the count.
// How soon is told in bytes, which a slow machine writes as slowly as it ends:
// with SIGHUP ignored the program sees the hang-up at its next showing of
// the page (30 ms of writing and a block of the bar at most, 200 MB at
// 5 GB/s), far less than the half of the count a program that wrote on
// would add.
TEST_P(TerminalGone, DuringTheWriteTheProgramEnds) {
    SKIP_WITHOUT_TMUX();
    const hangup_fault& c = GetParam();
    options o;
    if (c.ignore_hup) o.before_exec = "trap '' HUP";
    program p(o);
    SKIP_WITHOUT_ROOM_FOR_THE_LARGEST(p.dir());
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("f.txt"));
    ASSERT_TRUE(p.count(kMax));
    ASSERT_TRUE(start_large_write(p));
    pid_t pid = p.s.pid();
    ASSERT_GT(pid, 0);
    const std::string f = p.file("f.txt");
    auto t0 = clk::now();
    p.s.tmux(c.command);
    // The terminal is gone once tmux has done the command.
    std::uint64_t at_hangup = fs::file_size(f);
    auto took = wait_gone(pid, 10s);
    ASSERT_GE(took.count(), 0) << "gub_isp still runs 10 s after its terminal went away";
    std::uint64_t written_after = fs::file_size(f) - at_hangup;
    std::printf(
        "[ measure  ] %ju bytes written when the terminal went away, %ju more after it; ended %lld ms "
        "after the command, %lld ms after tmux had done it\n",
        static_cast<std::uintmax_t>(at_hangup), static_cast<std::uintmax_t>(written_after),
        static_cast<long long>(std::chrono::duration_cast<duration>(clk::now() - t0).count()),
        static_cast<long long>(took.count()));
    EXPECT_LT(written_after, count_size(kMaxN) / 2) << "the write went on after the terminal went away";
    EXPECT_EQ(compare_with_count(f, kMaxN, true), "");
    EXPECT_EQ(no_blocks_past_end(f), "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TerminalGone,
    ::testing::Values(hangup_fault{"KillPane", {"kill-pane", "-t", "e2e"}, false},
                      hangup_fault{"KillServer", {"kill-server"}, false},
                      hangup_fault{"KillPaneHupIgnored", {"kill-pane", "-t", "e2e"}, true},
                      hangup_fault{"KillServerHupIgnored", {"kill-server"}, true}),
    [](const ::testing::TestParamInfo<hangup_fault>& i) { return std::string(i.param.label); });

// ---- The terminal resized again and again during the write ------------------------------

// The largest count into a FIFO read slowly (about 5 s), the terminal resized
// all the while: back at 80x25 the menu over the full bar is right cell by
// cell, and every byte of the count came through.
TEST(Resize, AgainAndAgainDuringTheWritePageRightAtTheEnd) {
    SKIP_WITHOUT_TMUX();
    program p;
    fifo_reader fifo(p.file("big.txt"), kMaxN, 2ms);
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("big.txt"));
    ASSERT_TRUE(p.count(kMax));
    ASSERT_TRUE(start_large_write(p, [&] { return fifo.bytes() > 0; }));
    // Smaller than the page (the notice), larger, one cell short either way.
    const std::pair<int, int> sizes[] = {{40, 12}, {100, 30}, {79, 25}, {80, 24}, {132, 43},
                                         {20, 5},  {80, 25},  {81, 26}, {60, 25}, {80, 10}};
    std::mt19937 rng(7);
    int resizes = 0;
    std::uint64_t at_first = fifo.bytes();
    for (auto end = clk::now() + 60s; clk::now() < end;) {
        auto [w, h] = sizes[rng() % std::size(sizes)];
        p.s.resize(w, h);
        ++resizes;
        if (resizes % 8 == 0 && menu_shown(p.s.capture())) break;
    }
    std::uint64_t at_last = fifo.bytes();
    p.s.resize(80, 25);
    std::printf("[ measure  ] %d resizes during the write, from byte %llu to %llu\n", resizes,
                static_cast<unsigned long long>(at_first), static_cast<unsigned long long>(at_last));
    EXPECT_GE(resizes, 50);
    // In a sanitized build under load the write can outlast the resizes.
    ASSERT_TRUE(p.shows(menu_screen(kMax, 42, 0), "the menu after the write", 180s));
    ASSERT_TRUE(p.answer(kMax, 42, 1));
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    EXPECT_EQ(fifo.result(30s), "");
    EXPECT_EQ(fifo.bytes(), count_size(kMaxN));
}

// A FIFO with a reader takes the count like a file (one without a reader is
// refused: Names/CreateFailure.MessageKeyGreyScreenStatus1/FifoWithoutReader).
TEST(Fifo, WithAReaderTheCountArrives) {
    SKIP_WITHOUT_TMUX();
    program p;
    // About 140 KB, more than the pipe holds: the writes wait for the reader.
    fifo_reader fifo(p.file("pipe"), 300, 0ms);
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.run("pipe", "300", 42, 1));
    ASSERT_TRUE(p.ended_with(0));
    EXPECT_EQ(fifo.result(kDeadline), "");
    EXPECT_EQ(fifo.bytes(), count_size(300));
}

// A FIFO whose reader goes away after 1000 bytes (as `head -c 1000` would):
// the program used to be killed by SIGPIPE, silently, with status 141. Now
// the write fails like on a full disk: the write error, a key, status 1.
TEST(BrokenPipe, ReaderGoneGivesTheWriteError) {
    SKIP_WITHOUT_TMUX();
    program p;
    const std::string f = p.file("f");
    ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
    int rd = ::open(f.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(rd, 0);
    std::atomic<std::size_t> got{0};
    std::thread reader([&] {
        char buf[1000];
        while (got < sizeof buf) {
            ssize_t r = ::read(rd, buf, sizeof buf - got);
            if (r > 0) got += static_cast<std::size_t>(r);
            else if (r == 0 || errno == EAGAIN) std::this_thread::sleep_for(2ms);
            else if (errno != EINTR) break;
        }
        ::close(rd);
    });
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("f"));
    ASSERT_TRUE(p.count("1000"));
    ASSERT_TRUE(p.note("1000"));
    screen sc;
    bool error =
        p.s.wait_for([](const screen& x) { return x.contains(kWriteError.substr(0, 20)); }, kDeadline, &sc);
    reader.join();
    ASSERT_TRUE(error) << "no write error\n" << sc.dump() << "status " << p.s.status().value_or(-1);
    EXPECT_EQ(got, 1000u);
    view msg = view_of(screens::progress("1000", blocks_in_bar(sc)).print(kWriteError));
    ASSERT_TRUE(p.shows(msg, "the write error"));
    p.s.keys({"x"});
    ASSERT_TRUE(p.ended_with(1));
    expect_terminal_restored(p.s, empty_grey());
}

// ---- Two programs on one file ------------------------------------------------------

// While one program has its count file open (writing it, or at the menu
// after), a second one naming the same file, through the same name or a hard
// link, gets the create error and leaves it alone; the first file is whole.
TEST(SameFile, SecondProgramGetsTheCreateErrorFirstFileWhole) {
    SKIP_WITHOUT_TMUX();
    program first;
    ASSERT_TRUE(first.past_welcome());
    ASSERT_TRUE(first.name("same"));
    ASSERT_TRUE(first.count("300"));
    ASSERT_TRUE(first.note("300"));
    ASSERT_TRUE(first.shows(menu_screen("300", 42, 0), "the first program's menu"));
    ASSERT_EQ(::link(first.file("same").c_str(), first.file("link").c_str()), 0);
    for (const char* name : {"same", "link"}) {
        SCOPED_TRACE(name);
        options o;
        o.workdir = first.dir();
        program second(o);
        ASSERT_TRUE(second.past_welcome());
        ASSERT_TRUE(second.name(name));
        view msg = view_of(screens::name_field(name).cursor(0, 0, false).print(kCreateError));
        ASSERT_TRUE(second.shows(msg, "the create error"));
        second.s.keys({"x"});
        ASSERT_TRUE(second.ended_with(1));
        EXPECT_EQ(compare_with_count(first.file("same"), 300), "");
    }
    ASSERT_TRUE(first.answer("300", 42, 1));
    ASSERT_TRUE(first.ended_with(0));
    EXPECT_EQ(compare_with_count(first.file("same"), 300), "");
}

// ---- Keys typed while the terminal is too small -------------------------------------

bool notice_shown(const screen& s) { return s.text(0).rfind("Терминал мал:", 0) == 0; }

// Started in a 79x24 terminal the program shows its notice; keys typed then
// (three Enters used to end it with a create error unseen, a name, N and a
// key to reach the menu) change nothing: at 80x25 the welcome stands, and
// after it an empty name field. The same when the terminal shrinks at a
// prompt. Ctrl+C typed blind still ends the program as interrupted.
TEST(Resize, KeysTypedWhileTooSmallChangeNothing) {
    SKIP_WITHOUT_TMUX();
    options o;
    o.cols = 79;
    o.rows = 24;
    program p(o);
    ASSERT_TRUE(p.s.wait_for(notice_shown)) << p.s.capture().dump();
    p.s.keys({"Enter", "Enter", "Enter"});
    p.s.type("a.txt");
    p.s.keys({"Enter", "3", "Enter", "k", "Enter"});
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(p.s.status()) << "the program ended on keys typed blind";
    EXPECT_TRUE(notice_shown(p.s.capture()));
    p.s.resize(80, 25);
    ASSERT_TRUE(p.shows(welcome(), "the welcome after the terminal grew"));
    EXPECT_TRUE(p.names().empty());
    p.s.keys({"x"});
    ASSERT_TRUE(p.shows(name_screen(""), "the empty name field"));
    p.s.type("ab");
    ASSERT_TRUE(p.shows(name_screen("ab"), "the name typed"));

    // Shrunk at the name field: letters and Enter typed blind are lost.
    p.s.resize(60, 20);
    ASSERT_TRUE(p.s.wait_for(notice_shown)) << p.s.capture().dump();
    p.s.type("cd");
    p.s.keys({"Enter"});
    std::this_thread::sleep_for(300ms);
    p.s.resize(80, 25);
    ASSERT_TRUE(p.shows(name_screen("ab"), "the name field as it was"));
    EXPECT_TRUE(p.names().empty());
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.shows(banner_screen(""), "the banner"));

    // Shrunk at the digits: Ctrl+C ends the program as interrupted.
    p.s.resize(79, 25);
    ASSERT_TRUE(p.s.wait_for(notice_shown)) << p.s.capture().dump();
    p.s.keys({"5", "C-c"});
    ASSERT_TRUE(p.ended_with(128 + SIGINT));
    EXPECT_EQ(p.s.stty_after(), p.s.stty_before()) << "the terminal modes were not restored";
    {
        std::optional<screen> after = p.s.after_exit();
        ASSERT_TRUE(after) << "no line after the program\n" << p.s.capture(true).dump();
        EXPECT_TRUE(after->cursor_visible) << "the cursor is hidden after the program\n" << after->dump();
    }
    EXPECT_EQ(p.names(), std::set<std::string>{"ab"});
    EXPECT_EQ(fs::file_size(p.file("ab")), 0u);
}

// Keys typed while the terminal is too small during the write, which reads
// no keys, wait in the terminal until the program asks at the menu; by then
// the terminal has grown back. They were typed blind all the same and must
// not pick NO.
TEST(Resize, KeysTypedTooSmallDuringTheWriteDoNotReachTheMenu) {
    SKIP_WITHOUT_TMUX();
    program p;
    // About 400 MB into a FIFO that takes a MiB every quarter of a second
    // until the test lets it go: the write is still going when the notice
    // stands and when the terminal grows back, however slow the machine, and
    // each batch is followed by a look of the console.
    const std::string n = "16000";
    constexpr std::uint64_t kMiB = 1 << 20;
    fifo_reader fifo(p.file("big.txt"), 16000, 250ms, kMiB);
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("big.txt"));
    ASSERT_TRUE(p.count(n));
    ASSERT_TRUE(p.shows(note_screen(n), "the size note"));
    p.s.keys({"x"});
    screen sc;
    ASSERT_TRUE(p.s.poll_for([](const screen& x) { return writing(x, 0); }, kDeadline, &sc)) << sc.dump();
    p.s.resize(60, 20);
    ASSERT_TRUE(p.s.wait_for(notice_shown, kDeadline, &sc)) << sc.dump();
    p.s.keys({"Down", "Enter"});
    // Two batches more: the console has looked at least once since the keys
    // came, while the terminal was still too small.
    std::uint64_t at_keys = fifo.bytes();
    for (auto end = clk::now() + kDeadline; fifo.bytes() < at_keys + 2 * kMiB && clk::now() < end;)
        std::this_thread::sleep_for(5ms);
    ASSERT_GE(fifo.bytes(), at_keys + 2 * kMiB) << "the write stands still";
    p.s.resize(80, 25);
    ASSERT_TRUE(p.s.wait_for([](const screen& x) { return writing(x, 0); }, kDeadline, &sc))
        << "the write not shown again at 80x25\n"
        << sc.dump();
    fifo.pace(0ms);
    ASSERT_TRUE(p.shows(menu_screen(n, 42, 0), "the menu with YES lit"));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(p.shows(menu_screen(n, 42, 0), "the menu still waiting"));
    ASSERT_TRUE(p.answer(n, 42, 1));
    ASSERT_TRUE(p.ended_with(0));
    EXPECT_EQ(fifo.result(kDeadline), "");
}

// ---- Storms of random keys at every prompt ------------------------------------------------

// Key names for send-keys: everything but Ctrl+C (which ends the program as
// interrupted at a keyboard poll, as it should) and '/' (a name typed in the
// storm must stay inside the working directory).
// clang-format off
const char* const kStormKeys[] = {
    "a", "z", "Q", "0", "1", "5", "9", ".", "~", "Space", "Enter", "Enter", "BSpace", "Escape",
    "Tab", "BTab", "Up", "Down", "Left", "Right", "Home", "End", "PageUp", "PageDown", "IC", "DC",
    "F1", "F5", "F10", "F12", "C-a", "C-z", "C-s", "C-q", "C-\\", "C-Space", "C-j", "M-x", "M-Enter",
    "C-Left", "S-Up", "M-Down", "KP5", "KPEnter",
};
// clang-format on
// Raw bytes: sequences cut short, unknown ones, broken UTF-8, Cyrillic.
// clang-format off
const char* const kStormBytes[] = {
    "\x1b[", "\x1b[1;", "\x1bO", "\x1b\x1b", "\xd0", "\xff\xfe", "\x1b[200~", "\x1b[?1;2c",
    "\x1b[999999999999A", "\xd0\x93\xd0\xab", "\xc3\x28", "\x1b[[A", "\x1bOp",
};
// clang-format on

struct storm {
    const char* label;
    stage at;  // stage::write stands for the welcome
    unsigned seed;
};

void PrintTo(const storm& c, std::ostream* os) { *os << c.label << " seed " << c.seed; }

class KeyStorm : public ::testing::TestWithParam<storm> {};

// Sends a storm of random keys; then answers whatever the program shows until
// it ends: it must end with status 0 or 1 through a path of its own, give the
// terminal back, and leave only whole count files.
TEST_P(KeyStorm, EndsThroughItsOwnPaths) {
    SKIP_WITHOUT_TMUX();
    const storm& c = GetParam();
    program p;
    SKIP_WITHOUT_ROOM_FOR_THE_LARGEST(p.dir());
    if (c.at == stage::write) {
        ASSERT_TRUE(p.shows(welcome(), "the welcome"));
    } else {
        ASSERT_TRUE(p.past_welcome());
        if (c.at == stage::name) {
            ASSERT_TRUE(p.shows(name_screen(""), "the name field"));
        } else {
            ASSERT_TRUE(p.name("f.txt"));
            if (c.at == stage::digits) {
                ASSERT_TRUE(p.shows(banner_screen(""), "the banner"));
            } else {
                ASSERT_TRUE(p.count("7"));
                if (c.at == stage::note) {
                    ASSERT_TRUE(p.shows(note_screen("7"), "the size note"));
                } else {
                    ASSERT_TRUE(p.note("7"));
                    ASSERT_TRUE(p.shows(menu_screen("7", 28, 0), "the menu"));
                }
            }
        }
    }

    std::mt19937 rng(c.seed);
    for (int burst = 0; burst < 25 && !p.s.status(); ++burst) {
        std::vector<std::string> names;
        for (int k = static_cast<int>(rng() % 8) + 1; k > 0; --k) {
            if (rng() % 5 == 0) {
                if (!names.empty()) p.s.keys(names);
                names.clear();
                p.s.bytes(kStormBytes[rng() % std::size(kStormBytes)]);
            } else {
                names.push_back(kStormKeys[rng() % std::size(kStormKeys)]);
            }
        }
        if (!names.empty()) p.s.keys(names);
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 60));
    }

    // Answer what is shown until the program ends. Where an answer changed
    // nothing, wait a moment before the next, as a user would: a paste mark
    // of the storm without its end makes the keys after it a paste, whose
    // line ends press nothing until a second of quiet ends it.
    int answers = 0;
    screen answered;
    for (auto end = clk::now() + 60s; !p.s.status() && clk::now() < end;) {
        screen sc = p.s.settle(2s);
        if (p.s.status()) break;
        if (answers > 0 && sc == answered) {
            std::this_thread::sleep_for(1500ms);
            sc = p.s.settle(2s);
            if (p.s.status()) break;
        }
        answered = sc;
        if (sc.contains(kCreateError.substr(0, 20)) || sc.contains(kWriteError.substr(0, 20)) ||
            sc.contains("Gub's Count") || sc.contains(utf8_prefix(kNote, 20)))
            p.s.keys({"x"});  // the welcome, the size note, an error: any key
        else if (sc.contains("Введите имя файла")) p.s.keys({"Enter"});
        else if (menu_shown(sc)) p.s.keys({"C-a"});
        else if (sc.contains(kBanner[3])) p.s.keys({"1", "Enter"});
        else if (!sc.contains(" Процесс "))  // not during a write
            ADD_FAILURE() << "a screen the program has no business showing\n" << sc.dump();
        ++answers;
    }
    ASSERT_TRUE(p.s.wait_exit()) << "not ended after " << answers << " answers\n" << p.s.capture().dump();
    std::optional<int> st = p.s.status();
    ASSERT_TRUE(st == 0 || st == 1) << "status " << st.value_or(-1);
    // The terminal given back. Keys of the storm still on their way when the
    // program ended are echoed by the terminal after it, so the last picture
    // is looked for anywhere in the history.
    EXPECT_EQ(p.s.stty_after(), p.s.stty_before()) << "the terminal modes were not restored";
    EXPECT_EQ(p.s.format("#{wrap_flag}"), "1") << "auto-wrap is off after the program";
    {
        std::optional<screen> after = p.s.after_exit();
        ASSERT_TRUE(after) << "no line after the program\n" << p.s.capture(true).dump();
        EXPECT_TRUE(after->cursor_visible) << "the cursor is hidden after the program\n" << after->dump();
    }
    screen all = p.s.capture(true);
    bool zero = false;
    if (st == 0) {
        EXPECT_TRUE(in_history(all, farewell().p)) << "no farewell\n" << all.dump();
    } else {
        // A count of 0 (ERROR after the digits in the entry strip under the
        // banner), else a file error (the grey screen).
        for (int y = 2; y < all.rows && !zero; ++y) {
            std::string strip = all.text(18, 79, y);
            std::size_t d = strip.find_first_not_of("0123456789");
            zero = d > 0 && d != std::string::npos && strip.compare(d, 5, "ERROR") == 0 &&
                   all.text(y - 2).find(kBanner[3]) != std::string::npos;
        }
        EXPECT_TRUE(zero || in_history(all, empty_grey().p)) << "no end of status 1\n" << all.dump();
    }
    std::printf("[ measure  ] storm ended with status %d%s after %d answers, %zu files\n", *st,
                zero ? " (zero count)" : "", answers, p.names().size());
    for (const auto& e : fs::recursive_directory_iterator(p.dir()))
        if (e.is_regular_file()) {
            EXPECT_EQ(whole_count(e.path().string()), "");
        }
}

// Keys of a storm still arriving after the program, once the terminal's
// modes are back, are signals again: they must not end the pane under the
// wrapper, whose death would hide the cursor and the wrapper's own status.
TEST(KeysAfterTheProgram, LeaveThePaneToTheWrapper) {
    SKIP_WITHOUT_TMUX();
    session s("sh -c 'exit 1'");
    ASSERT_TRUE(s.wait_exit());
    s.keys({"C-\\", "x"});
    // Echoed once taken by the terminal, or no echo to come: the pane gone.
    ASSERT_TRUE(s.poll_for([&](const screen& sc) { return sc.contains("^\\x") || s.pane_dead(); }, 60s))
        << "the keys were not echoed\n"
        << s.capture(true).dump();
    ASSERT_FALSE(s.pane_dead()) << "the pane ended before the wrapper, by signal "
                                << s.format("#{pane_dead_signal}");
    EXPECT_TRUE(s.after_exit()->cursor_visible);
    s.release();
    for (auto end = clk::now() + 60s; !s.pane_dead() && clk::now() < end;) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(s.pane_dead());
    EXPECT_EQ(s.format("#{pane_dead_signal}"), "") << "the pane ended by a signal";
}

std::vector<storm> storms() {
    std::vector<storm> v;
    const std::pair<const char*, stage> stages[] = {{"Welcome", stage::write},
                                                    {"Name", stage::name},
                                                    {"Digits", stage::digits},
                                                    {"Note", stage::note},
                                                    {"Menu", stage::menu}};
    for (auto [name, st] : stages)
        for (unsigned seed : {1u, 2u, 3u, 4u}) v.push_back({name, st, seed});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Faults, KeyStorm, ::testing::ValuesIn(storms()),
                         [](const ::testing::TestParamInfo<storm>& i) {
                             return std::string(i.param.label) + "_" + std::to_string(i.param.seed);
                         });

}  // namespace
