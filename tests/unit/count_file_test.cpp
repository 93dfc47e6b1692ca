// SPDX-License-Identifier: MIT
// The count file writer: the file's bytes, the progress bar it draws, and how
// it meets failing and interrupted writes.
#include "tests/unit/toolkit_fixture.h"  // first: it keeps POSIX pause() out of the way of my.h

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/cp866.h"
#include "console/term/charset.h"
#include "console/term/posix_file.h"
#include "console/testing/test_backend.h"
#include "include/window.h"
#include "program/count_file.h"
#include "tests/support/count_oracle.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"

namespace {

using oracle::kGrunt;
using oracle::kHeader;
const std::string& kEnd = oracle::kEol;

std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

std::int32_t summ_of(std::int16_t n) { return static_cast<std::int32_t>(n) * (n + 1) / 2; }

// Runs body on the console; an exit inside it (which would skip the checks
// after it) fails the test at the caller's line.
void run_to_end(test_backend& b, const std::function<int()>& body, const char* file = __builtin_FILE(),
                int line = __builtin_LINE()) {
    con_run_result r = con_test_run(b, body);
    if (r.exited || r.interrupted) ADD_FAILURE_AT(file, line) << "the body ended early, status " << r.status;
}

// The files of the system in front of the console, for a test that opens
// count files outside a run (with no backend in front there are none).
struct files_on_disk {
    test_backend b;
    con_in_front in{b};
};

// A fresh folder under the working directory, removed with what it holds.
struct scratch_dir : support::temp_dir {
    scratch_dir() : temp_dir("count_file", ".") {}
};

std::string read_file(const std::string& path) {
    std::string s;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return s;
    char buf[65536];
    ssize_t r;
    while ((r = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(r));
    ::close(fd);
    return s;
}

std::int64_t size_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Blocks standing in row 10 of the progress window, counted from column 17.
int blocks_on_page(const std::uint8_t* page) {
    int k = 0;
    while (k < 42 && page[(10 * CON_COLS + 17 + k) * 2] == 0xB2) ++k;
    return k;
}

// What a run of the writer left: its result, the bar and the window cursor.
struct bar_result {
    int status = -1;
    int blocks = 0;
    bool clean = false;  // nothing but the bar's blocks changed in the window
    int x = 0, y = 0;
    std::int32_t sch = 0;
};

// The progress window of the program, (16,9)-(59,11), shown with its cursor on
// the inner top-left, as the run loop prepares it.
struct progress_window {
    win proc{" Процесс "_866, 16, 9, 59, 11, 15, 4, 1};
    con_snapshot empty;
    progress_window() { show(); }
    void show() {
        proc.on();
        proc.setxy(0, 0);
        empty = con_snap();
    }
    // Runs the writer for n and reads the bar.
    bar_result write(count_stream& s, std::int16_t n, std::int32_t sch = 0) {
        bar_result r;
        count_bar bar{proc, summ_of(n), 42, sch};
        r.status = write_count(s, n, bar);
        r.sch = bar.since_block;
        con_snapshot after = con_snap();
        r.blocks = blocks_on_page(after.page);
        r.clean = true;
        for (int y = 9; y <= 11; ++y)
            for (int x = 16; x <= 59; ++x) {
                bool block = y == 10 && x >= 17 && x < 17 + r.blocks;
                if (!block && (after.ch(x, y) != empty.ch(x, y) || after.attr(x, y) != empty.attr(x, y)))
                    r.clean = false;
            }
        r.x = proc.X_pos;
        r.y = proc.Y_pos;
        return r;
    }
};

// Reads the other end of a pipe on a thread of its own and compares what comes
// with the reference count.
class pipe_reader {
public:
    // chunk: bytes per read; pause_us: a rest after each read, to keep the
    // pipe full and the writer waiting. Without a rest the pipe is made large,
    // for fewer turns.
    explicit pipe_reader(int n, std::size_t chunk = 1 << 20, int pause_us = 0) : ref_(n) {
        if (pipe(fds_) != 0) return;
        if (pause_us == 0) fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
        // The thread starts with SIGALRM blocked, so that alarms reach the writer.
        sigset_t alarm, old;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, &old);
        thread_ = std::thread([this, chunk, pause_us] { run(chunk, pause_us); });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    ~pipe_reader() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        if (thread_.joinable()) thread_.join();
    }
    // The write end, handed over to the stream (which closes it).
    int take_write_end() {
        int fd = fds_[1];
        fds_[1] = -1;
        return fd;
    }
    // Waits for the end of the data; the write end must be closed by then.
    void join() { thread_.join(); }

    std::int64_t total = 0;        // bytes read
    std::int64_t first_diff = -1;  // offset of the first byte unlike the reference

private:
    void run(std::size_t chunk, int pause_us) {
        std::vector<char> got(chunk), want(chunk);
        for (;;) {
            ssize_t r = ::read(fds_[0], got.data(), chunk);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            auto n = static_cast<std::size_t>(r);
            std::size_t k = ref_.read(want.data(), n);
            if (first_diff < 0 && (k < n || std::memcmp(got.data(), want.data(), n) != 0)) {
                std::size_t i = 0;
                while (i < k && got[i] == want[i]) ++i;
                if (i < n) first_diff = total + static_cast<std::int64_t>(i);
            }
            total += r;
            if (pause_us) usleep(static_cast<useconds_t>(pause_us));
        }
        char extra;
        if (first_diff < 0 && ref_.read(&extra, 1) == 1) first_diff = total;  // the data ended early
        ::close(fds_[0]);
    }

    oracle::count_reader ref_;
    int fds_[2] = {-1, -1};
    std::thread thread_;
};

// Runs the writer for n into the pipe and closes the stream: the bar and
// what the close reported.
std::pair<bar_result, int> write_into(pipe_reader& reader, std::int16_t n) {
    bar_result r;
    int closed = -1;
    test_backend b;
    run_to_end(b, [&] {
        progress_window w;
        count_stream s;
        EXPECT_EQ(s.attach(posix_file::adopt(reader.take_write_end())), 0);
        r = w.write(s, n);
        closed = s.close();
        return 0;
    });
    return {r, closed};
}

// ---- The file's bytes ----------------------------------------------------

TEST(CountFile, SmallCountsByteForByte) {
    const std::string g26 = repeat(kGrunt, 26);
    const std::string upto25 = [] {
        std::string s;
        for (int j = 1; j <= 25; ++j) s += std::to_string(j) + kEnd + repeat(kGrunt, j) + kEnd;
        return s;
    }();
    struct {
        std::int16_t n;
        std::string bytes;
    } cases[] = {
        {1, "File was created by ~Gub's Count~\r\n1\r\n\x83\x9B \r\n"},
        {3,
         "File was created by ~Gub's Count~\r\n1\r\n\x83\x9B \r\n2\r\n\x83\x9B \x83\x9B \r\n"
         "3\r\n\x83\x9B \x83\x9B \x83\x9B \r\n"},
        {26, kHeader + upto25 + "26\r\n" + g26 + kEnd},
        {27, kHeader + upto25 + "26\r\n" + g26 + kEnd + "27\r\n" + g26 + kEnd + kGrunt + kEnd},
        {0, kHeader},
        {-32768, kHeader},
    };
    scratch_dir dir;
    test_backend b;
    run_to_end(b, [&] {
        progress_window w;
        for (auto& c : cases) {
            SCOPED_TRACE(c.n);
            std::string path = dir.file("n" + std::to_string(c.n) + ".txt");
            count_stream s;
            EXPECT_EQ(s.open(path.c_str()), 0);
            EXPECT_EQ(w.write(s, c.n).status, 0);
            EXPECT_EQ(s.close(), 0);
            EXPECT_EQ(read_file(path), c.bytes);
            EXPECT_EQ(count_file_size(c.n), c.bytes.size());
        }
        return 0;
    });
    EXPECT_EQ(cases[0].bytes.size(), 43u);
    EXPECT_EQ(cases[1].bytes.size(), 68u);
    EXPECT_EQ(cases[4].bytes.size(), 35u);
}

TEST(CountFile, GroupSizesFollowTheFormula) {
    // The writer's closed form of the file size (what it reserves) against
    // the oracle, across the steps in the number of digits and of lines.
    for (std::int16_t n : {-1, 0, 1, 9, 10, 26, 27, 52, 53, 99, 100, 999, 1000, 9999, 10000, 32767})
        EXPECT_EQ(count_file_size(n), oracle::count_size(n)) << "N = " << n;

    // Every group of a real file for N = 1000, found by its number line.
    scratch_dir dir;
    std::string path = dir.file("groups.txt");
    test_backend b;
    run_to_end(b, [&] {
        progress_window w;
        count_stream s;
        EXPECT_EQ(s.open(path.c_str()), 0);
        EXPECT_EQ(w.write(s, 1000).status, 0);
        EXPECT_EQ(s.close(), 0);
        return 0;
    });
    std::string f = read_file(path);
    ASSERT_EQ(f.compare(0, kHeader.size(), kHeader), 0);
    std::vector<std::int64_t> sizes{0};  // [j]: the bytes of group j
    std::size_t at = kHeader.size();
    for (std::int64_t j = 1; j <= 1000; ++j) {
        std::string head = std::to_string(j) + kEnd;
        ASSERT_EQ(f.compare(at, head.size(), head), 0) << "group " << j << " starts at " << at;
        std::size_t next = f.find(kEnd + std::to_string(j + 1) + kEnd, at + head.size());
        std::size_t end = next == std::string::npos ? f.size() : next + kEnd.size();
        sizes.push_back(static_cast<std::int64_t>(end - at));
        EXPECT_EQ(sizes.back(), static_cast<std::int64_t>(oracle::group_size(j))) << "group " << j;
        at = end;
    }
    EXPECT_EQ(at, f.size());

    // Group j: its number line, j grunts on lines of 26, a line end; the
    // sizes where the digits and the grunt lines grow.
    struct {
        std::int64_t j, bytes;
    } table[] = {
        {1, 8},    {9, 32},   {10, 36},   {26, 84},    {27, 89},     {52, 164},
        {53, 169}, {99, 309}, {100, 313}, {999, 3080}, {1000, 3084},
    };
    for (auto& t : table) EXPECT_EQ(sizes[static_cast<std::size_t>(t.j)], t.bytes) << "j = " << t.j;
}

// A backend that notes, when each block of the bar appears, how much of the
// file the system has been handed by then.
class watching_backend : public test_backend {
public:
    std::string path;
    std::vector<std::int64_t> on_disk;  // [k]: file size when block k + 1 appeared
    void changed(con_page page, const con_cursor&) override {
        if (path.empty()) return;
        int k = blocks_on_page(page.data());
        while (static_cast<int>(on_disk.size()) < k) on_disk.push_back(size_of(path));
    }
};

TEST(CountFile, MidSizeFileExactWithTheBarFollowingTheData) {
    const std::int16_t n = 10000;
    scratch_dir dir;
    watching_backend b;
    b.path = dir.file("mid.txt");
    bar_result r;
    run_to_end(b, [&] {
        progress_window w;
        count_stream s;
        EXPECT_EQ(s.open(b.path.c_str()), 0);
        r = w.write(s, n);
        EXPECT_EQ(s.close(), 0);
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.blocks, 42);

    // Byte offset just after grunt g of the run.
    auto after_grunt = [](std::int64_t g) {
        std::int64_t off = static_cast<std::int64_t>(kHeader.size());
        for (std::int64_t j = 1;; off += static_cast<std::int64_t>(oracle::group_size(j)), g -= j, ++j)
            if (g <= j)
                return off + static_cast<std::int64_t>(std::to_string(j).size()) + 2 + 3 * g +
                       2 * ((g - 1) / 26);
    };
    // Block k stands for grunt k * q; it shows while the bytes around that
    // grunt go out, neither long before nor long after.
    const std::int64_t q = summ_of(n) / 42;
    const std::int64_t slack = 2 * static_cast<std::int64_t>(count_stream::batch_size);
    ASSERT_EQ(b.on_disk.size(), 42u);
    for (int k = 1; k <= 42; ++k) {
        std::int64_t due = after_grunt(k * q);
        EXPECT_GE(b.on_disk[k - 1], due - slack) << "block " << k << " late";
        EXPECT_LE(b.on_disk[k - 1], due + slack) << "block " << k << " early";
    }

    ASSERT_EQ(size_of(b.path), static_cast<std::int64_t>(oracle::count_size(n)));
    oracle::count_reader ref(n);
    int fd = ::open(b.path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::vector<char> got(1 << 20), want(1 << 20);
    std::int64_t off = 0;
    ssize_t k;
    while ((k = ::read(fd, got.data(), got.size())) > 0) {
        ASSERT_EQ(ref.read(want.data(), static_cast<std::size_t>(k)), static_cast<std::size_t>(k));
        ASSERT_EQ(std::memcmp(got.data(), want.data(), static_cast<std::size_t>(k)), 0)
            << "in the MiB at " << off;
        off += k;
    }
    ::close(fd);
}

TEST(CountFile, LargestCountWritesEveryGroupAndEnds) {
    pipe_reader reader(32767);
    auto [r, closed] = write_into(reader, 32767);
    reader.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(reader.total, 1652109896);
    EXPECT_EQ(count_file_size(32767), 1652109896u);
    EXPECT_EQ(reader.first_diff, -1);
    EXPECT_EQ(r.blocks, 42);
    EXPECT_EQ(r.sch, 536854528 % (536854528 / 42));
}

// ---- The progress bar ----------------------------------------------------

TEST(ProgressBar, BlocksPerCount) {
    struct {
        std::int16_t n;
        int blocks;
        // clang-format off
    } table[] = {
        {1, 1},   {2, 3},   {3, 6},   {4, 10},  {5, 15},  {6, 21},      {7, 28}, {8, 36},
        {9, 42},  {12, 42}, {18, 42}, {27, 42}, {100, 42}, {-32768, 0}, {0, 0},
    };
    // clang-format on
    test_backend b;
    run_to_end(b, [&] {
        for (auto& t : table) {
            SCOPED_TRACE(t.n);
            progress_window w;
            count_stream s;
            EXPECT_EQ(s.open("/dev/null"), 0);
            bar_result r = w.write(s, t.n);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.blocks, t.blocks);
            EXPECT_TRUE(r.clean) << "the bar strayed outside its row";
            // A full bar ends in the last inner cell and leaves the cursor on
            // the frame row, where no further block may land.
            if (t.blocks == 42) {
                EXPECT_EQ(con_snap().ch(58, 10), 0xB2);
                EXPECT_EQ(r.x, 17);
                EXPECT_EQ(r.y, 11);
            } else {
                EXPECT_EQ(r.x, 17 + t.blocks);
                EXPECT_EQ(r.y, 10);
            }
        }
        return 0;
    });
}

TEST(ProgressBar, WhatSchHoldsBeforeARunDoesNotMatter) {
    // Whatever an earlier run left in sch, a run starts on an empty bar and
    // counts its block points from its own first grunt. N = 9 (q = 1) goes
    // on to draw nothing at all if it starts from sch = 10, which N = 100
    // leaves; N = 100 (q = 120) would draw its blocks early from 119.
    struct {
        std::int16_t n;
        std::int32_t sch_before;
        int blocks;
        std::int32_t sch_after;
    } table[] = {
        {9, 10, 42, 0},     {9, -5, 42, 0},    {9, INT32_MAX, 42, 0},
        {100, 119, 42, 10}, {100, 10, 42, 10}, {5, 7, 15, 0},
    };
    test_backend b;
    run_to_end(b, [&] {
        progress_window w;
        for (auto& t : table) {
            SCOPED_TRACE(testing::Message() << "N = " << t.n << ", sch before " << t.sch_before);
            w.proc.off();
            w.show();
            count_stream s;
            EXPECT_EQ(s.open("/dev/null"), 0);
            bar_result r = w.write(s, t.n, t.sch_before);
            EXPECT_EQ(r.blocks, t.blocks);
            EXPECT_EQ(r.sch, t.sch_after);
        }
        return 0;
    });
}

// ---- Failures ------------------------------------------------------------

TEST(CountFile, WriteFailureIsReported) {
    files_on_disk disk;
    test_backend b;
    run_to_end(b, [&] {
        // A small count: the failure shows when the writer hands its bytes over.
        {
            progress_window w;
            count_stream s;
            EXPECT_EQ(s.open("/dev/full"), 0);
            EXPECT_EQ(w.write(s, 3).status, 1);
            EXPECT_TRUE(s.failed());
            EXPECT_EQ(s.write("x", 1), 1);
            EXPECT_EQ(s.close(), 1);
        }
        // A large one stops at the first failed write, long before the end:
        // the bar stays short of full.
        {
            progress_window w;
            count_stream s;
            EXPECT_EQ(s.open("/dev/full"), 0);
            bar_result r = w.write(s, 2000);
            EXPECT_EQ(r.status, 1);
            EXPECT_LT(r.blocks, 42);
            EXPECT_EQ(s.close(), 1);
        }
        return 0;
    });
    // Bytes still buffered at the close: the close reports their loss.
    count_stream s;
    ASSERT_EQ(s.open("/dev/full"), 0);
    EXPECT_EQ(s.write("x", 1), 0);
    EXPECT_EQ(s.close(), 1);
    EXPECT_EQ(s.close(), 0);  // already closed
}

// Bytes the file system has set aside for the file, in 512-byte units as stat
// counts them.
std::int64_t allocated(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

// However a count ends, the file holds exactly the bytes handed to the system,
// a start of the count, and no reserved blocks past them (on file systems
// that take a reservation; elsewhere the same holds trivially).
TEST(CountFile, NoReservedBlocksOutliveTheCount) {
    files_on_disk disk;
    constexpr std::int16_t n = 10000;  // 150 MB reserved
    constexpr std::size_t part = 3u << 20;
    enum class end { whole, close_early, signal_handler, size_limit };
    const struct {
        const char* label;
        end how;
    } cases[] = {
        {"the whole count, then the close", end::whole},
        {"a part, then the close", end::close_early},
        {"a part, then what the handler of a fatal signal calls", end::signal_handler},
        {"the writer stopped by the file size limit", end::size_limit},
    };
    scratch_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = dir.file("reserved.txt");
        count_stream s;
        ASSERT_EQ(s.open(path.c_str()), 0);
        bool reserved = false;
        std::uint64_t handed = 0;
        if (c.how == end::whole || c.how == end::size_limit) {
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            void (*old)(int) = signal(SIGXFSZ, SIG_IGN);
            if (c.how == end::size_limit) {
                rlimit small = saved;
                small.rlim_cur = part;
                setrlimit(RLIMIT_FSIZE, &small);
            }
            test_backend b;
            int status = -1;
            con_test_run(b, [&] {
                progress_window w;
                status = w.write(s, n).status;
                return 0;
            });
            setrlimit(RLIMIT_FSIZE, &saved);
            signal(SIGXFSZ, old);
            EXPECT_EQ(status, c.how == end::size_limit ? 1 : 0);
            handed = c.how == end::size_limit ? part : count_file_size(n);
        } else {
            reserved = s.reserve(count_file_size(n));
            oracle::count_reader ref(n);
            std::vector<char> bytes(part);
            ASSERT_EQ(ref.read(bytes.data(), part), part);
            ASSERT_EQ(s.write_kept(bytes.data(), part), 0);
            ASSERT_EQ(s.flush(), 0);
            handed = part;
            if (reserved) {
                EXPECT_GT(allocated(path), 100 << 20) << "the reservation is not there to give back";
            }
            if (c.how == end::signal_handler) posix_file::give_back_reserved();
        }
        // A fatal signal or a failed write ends the program with no close to come.
        if (c.how == end::signal_handler || c.how == end::size_limit) {
            EXPECT_EQ(size_of(path), static_cast<std::int64_t>(handed));
            EXPECT_LE(allocated(path), static_cast<std::int64_t>(handed) + (64 << 10)) << "before the close";
        }
        EXPECT_EQ(s.close(), c.how == end::size_limit ? 1 : 0);
        EXPECT_EQ(size_of(path), static_cast<std::int64_t>(handed));
        // The written bytes' own blocks, with room for the file's extent tree.
        EXPECT_LE(allocated(path), static_cast<std::int64_t>(handed) + (64 << 10));
        EXPECT_EQ(oracle::compare_file(path, n, c.how != end::whole), "");
        std::printf("[ measure  ] %s: %lld bytes, %lld allocated%s\n", c.label,
                    static_cast<long long>(size_of(path)), static_cast<long long>(allocated(path)),
                    reserved ? ", had been reserved" : "");
        unlink(path.c_str());
    }
}

TEST(CountFile, WithoutItsBufferEveryByteStillGoesOut) {
    // When the stream cannot have its buffer it writes each piece straight
    // through: the same bytes, and a failed write still reported.
    scratch_dir dir;
    const std::string path = dir.file("unbuffered.txt");
    test_backend b;
    run_to_end(b, [&] {
        progress_window w;
        count_stream s, full;
        tk::alloc_failure no_memory;
        EXPECT_EQ(s.open(path.c_str()), 0);
        EXPECT_EQ(full.open("/dev/full"), 0);
        bar_result r = w.write(s, 300);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.blocks, 42);
        EXPECT_EQ(s.close(), 0);
        w.proc.off();
        w.show();
        EXPECT_EQ(w.write(full, 3).status, 1);
        EXPECT_EQ(full.close(), 1);
        return 0;
    });
    EXPECT_EQ(read_file(path), oracle::count_bytes(300));
}

// A file that keeps what it is handed, and the size of each batch.
class kept_file final : public con_file {
public:
    kept_file(std::string& bytes, std::vector<std::size_t>& batches) : bytes_(bytes), batches_(batches) {}
    bool write(std::span<const con_piece> pieces, std::size_t total) override {
        batches_.push_back(total);
        for (const con_piece& p : pieces) bytes_.append(p.data, p.size);
        return true;
    }
    bool close() override { return true; }

private:
    std::string& bytes_;
    std::vector<std::size_t>& batches_;
};

TEST(CountFile, TheRoomFitsTheFileAndBatchesStayWhole) {
    // One stream for every row in turn, as a run that counts again would
    // reuse it: its room for copied bytes is no larger than the file
    // announced needs (4 KiB at least), grows for a larger one, and still
    // takes every byte, in order, when more comes than was announced. A file
    // that fits its room goes out whole at the close, not when the room
    // fills with its last byte.
    struct row {
        std::uint64_t announced;  // 0: nothing announced
        std::size_t written;      // in copied pieces of 7 bytes
        std::size_t room;         // the most the room may take
        bool whole;               // every batch but the last is a whole one
        std::size_t early;        // batches handed over before the close
    };
    constexpr std::size_t batch = count_stream::batch_size;
    const row rows[] = {
        {100, 100, 4096, true, 0},
        {10, 20000, 4096, false, 4},
        {10000, 10000, 10000, true, 0},
        {0, 2 * batch + 5, batch, true, 2},
        {200, 200, batch, true, 0},  // the room made for the last file serves
        {3 * batch, 3 * batch, batch, true, 3},
    };
    count_stream s;
    std::size_t file_no = 0;
    for (const row& r : rows) {
        SCOPED_TRACE("file " + std::to_string(++file_no));
        std::string bytes, want;
        std::vector<std::size_t> batches;
        ASSERT_EQ(s.attach(con_file_ptr(new kept_file(bytes, batches))), 0);
        if (r.announced) s.reserve(r.announced);
        tk::alloc_probe::last_size = 0;
        for (std::size_t i = 0; i < r.written; i += 7) {
            char piece[7];
            std::size_t n = std::min<std::size_t>(7, r.written - i);
            for (std::size_t k = 0; k < n; ++k) piece[k] = static_cast<char>((i + k) % 251);
            want.append(piece, n);
            ASSERT_EQ(s.write(piece, n), 0);
        }
        EXPECT_LE(tk::alloc_probe::last_size, r.room);
        EXPECT_EQ(batches.size(), r.early) << "batches handed over before the close";
        ASSERT_EQ(s.close(), 0);
        EXPECT_TRUE(bytes == want) << "the bytes differ from what was written";
        for (std::size_t k = 0; k < batches.size(); ++k) {
            EXPECT_LE(batches[k], batch);
            if (r.whole && k + 1 < batches.size()) {
                EXPECT_EQ(batches[k], batch) << "batch " << k;
            }
        }
    }
}

TEST(CountFile, UncreatableNamesAreRefused) {
    files_on_disk disk;
    scratch_dir dir;
    const std::string missing = dir.file("no_such_folder/count.txt");
    const char* names[] = {"", dir.path().c_str(), missing.c_str()};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        count_stream s;
        EXPECT_EQ(s.open(name), 1);
        EXPECT_FALSE(s.is_open());
        EXPECT_EQ(s.write("x", 1), 1);
    }
    EXPECT_EQ(size_of(dir.file("no_such_folder")), -1);
}

TEST(CountFile, CreatesAnOrdinaryFileUnderItsUtf8Name) {
    files_on_disk disk;
    scratch_dir dir;
    const char* typed = "Счёт №1.txt"_866;  // the name as typed, in code page 866
    const std::string name = dir.file(typed);
    const std::string on_disk = dir.file("Счёт №1.txt");  // and in UTF-8
    const std::string fresh = dir.file("older.txt");
    std::string old(100, 'x');
    {
        int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT, 0600);  // an older, longer file
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, old.data(), old.size()), 100);
        ::close(fd);
    }
    mode_t saved = umask(002);
    count_stream s;
    int opened = s.open(name.c_str());
    umask(saved);
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(s.write("abc", 3), 0);
    EXPECT_EQ(s.close(), 0);
    struct stat st;
    ASSERT_EQ(stat(on_disk.c_str(), &st), 0) << "no file under the UTF-8 name";
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    EXPECT_EQ(read_file(on_disk), "abc");

    // An existing file is truncated.
    ASSERT_EQ(s.open(fresh.c_str()), 0);
    EXPECT_EQ(s.write("abc", 3), 0);
    EXPECT_EQ(s.close(), 0);
    EXPECT_EQ(read_file(fresh), "abc");
}

TEST(CountFile, NamesWithControlCharactersAreRefusedAndNothingIsCreated) {
    files_on_disk disk;
    struct name_case {
        const char* name;
        bool accepted;
    };
    // clang-format off
    const name_case cases[] = {
        {"x\x03y", false},      // Ctrl+C
        {"a\nb", false},        // Ctrl+J
        {"tab\t", false},       {"\x1b[31m", false}, {"\x01", false},
        {"\x1f", false},        // the last control character
        {"del\x7f", false},
        {"a b", true},          // the space is the first character a name may hold
        {"~", true},            // and 7Eh the one before DEL
        {"\x80\xAF", true},     // "Ап" in code page 866
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.name)));
        scratch_dir dir;
        count_stream s;
        EXPECT_EQ(s.open(dir.file(c.name).c_str()), c.accepted ? 0 : 1);
        EXPECT_EQ(s.is_open(), c.accepted);
        s.close();
        EXPECT_EQ(dir.entries().size(), c.accepted ? 1u : 0u);
    }
}

TEST(CountFile, OpeningNeverWaits) {
    files_on_disk disk;
    scratch_dir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        // No reader: refused. Should the open wait for one, a reader comes
        // after a while and lets it through, and the test fails instead of
        // hanging.
        std::atomic<bool> done{false};
        std::thread rescue([&] {
            for (int i = 0; i < 300 && !done; ++i) usleep(10000);
            if (done) return;
            int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            usleep(200000);
            if (fd >= 0) ::close(fd);
        });
        count_stream s;
        EXPECT_EQ(s.open(fifo.c_str()), 1) << "a FIFO without a reader was opened";
        done = true;
        rescue.join();
    }
    {
        // With a reader the count goes through, more than a pipe holds at
        // once: after the open the writes wait for the reader as usual.
        int rd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(rd, 0);
        count_stream s;
        ASSERT_EQ(s.open(fifo.c_str()), 0);
        fcntl(rd, F_SETFL, 0);
        std::string got;
        std::thread reader([&] {
            char buf[4096];
            ssize_t r;
            while ((r = ::read(rd, buf, sizeof buf)) > 0) {
                got.append(buf, static_cast<std::size_t>(r));
                usleep(100);
            }
        });
        bar_result r;
        int closed = -1;
        test_backend b;
        run_to_end(b, [&] {
            progress_window w;
            r = w.write(s, 300);  // about 140 KB: more than the pipe holds
            closed = s.close();
            return 0;
        });
        reader.join();
        ::close(rd);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(got, oracle::count_bytes(300));
    }
    // A character device.
    count_stream s;
    ASSERT_EQ(s.open("/dev/null"), 0);
    EXPECT_EQ(s.write("abc", 3), 0);
    EXPECT_EQ(s.close(), 0);
}

// A descriptor's name (/dev/fd/N, /dev/stdout) takes the count into what
// the descriptor has open, a pipe too, whose link names no path.
TEST(CountFile, OpenDescriptorsByTheirNames) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    con_file_ptr f = posix_file::open("/dev/fd/" + std::to_string(p[1]));
    ASSERT_TRUE(f);
    const con_piece piece{"abc", 3};
    EXPECT_TRUE(f->write(std::span<const con_piece>(&piece, 1), 3));
    EXPECT_TRUE(f->close());
    ::close(p[1]);
    char buf[8] = {};
    EXPECT_EQ(::read(p[0], buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "abc");
    ::close(p[0]);
}

// The program's own terminal is no count file, under whichever name: the
// count would be written over the picture. Another terminal is a device like
// any other.
TEST(CountFile, TheProgramsOwnTerminalIsRefused) {
    support::pty own, other;
    ASSERT_GE(own.slave, 0);
    ASSERT_GE(other.slave, 0);
    scratch_dir dir;
    const std::string own_name = ptsname(own.master), other_name = ptsname(other.master);
    const std::string link = dir.file("tty-link");
    ASSERT_EQ(::symlink(own_name.c_str(), link.c_str()), 0);
    posix_file::options how;
    how.terminal[0] = own.slave;
    for (const std::string& name : {own_name, link, "/dev/fd/" + std::to_string(own.slave)}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(posix_file::open(name, how));
    }
    EXPECT_EQ(own.written(20), "");
    con_file_ptr f = posix_file::open(other_name, how);
    ASSERT_TRUE(f);
    const con_piece piece{"abc", 3};
    EXPECT_TRUE(f->write(std::span<const con_piece>(&piece, 1), 3));
    EXPECT_TRUE(f->close());
    EXPECT_EQ(other.written(), "abc");
}

// In a sticky directory that everyone may write (/tmp), another user's link
// is not followed and another user's file is not opened, as the kernel's
// fs.protected_symlinks and fs.protected_regular would have it, whether they
// are set or not. The user's and the directory owner's are, and so are links
// and files elsewhere.
TEST(CountFile, SharedDirectoriesAreGuardedAsTheKernelGuardsThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give links and files to another user (lchown)";
    constexpr uid_t kOther = 65534;  // nobody
    scratch_dir dir;
    struct folder {
        const char* name;
        mode_t mode;
        uid_t owner;
    };
    const folder folders[] = {
        {"shared", 01777, 0},       // /tmp-like
        {"theirs", 01777, kOther},  // the same, owned by the other user
        {"open", 0777, 0},          // everyone may write, but not sticky
        {"sticky", 01755, 0},       // sticky, but only its owner may write
        {"private", 0755, 0},       // an ordinary directory
        {"targets", 0755, 0},       // where the links point
        {"targets/sub", 0755, 0},
    };
    for (const folder& f : folders) {
        const std::string d = dir.file(f.name);
        ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(d.c_str(), f.mode), 0);
        ASSERT_EQ(::chown(d.c_str(), f.owner, 0), 0);
    }
    struct entry {
        const char* at;
        const char* link;  // its target, relative to it; null: an ordinary file
        uid_t owner;
    };
    // clang-format off
    const entry entries[] = {
        {"targets/t1", nullptr, 0}, {"targets/t2", nullptr, 0}, {"targets/t3", nullptr, 0},
        {"targets/t4", nullptr, 0}, {"targets/t5", nullptr, 0}, {"targets/t6", nullptr, 0},
        {"shared/l1", "../targets/t1", kOther},
        {"shared/l2", "../targets/t2", 0},
        {"theirs/l3", "../targets/t3", kOther},
        {"open/l4", "../targets/t4", kOther},
        {"sticky/l5", "../targets/t5", kOther},
        {"private/l6", "../targets/t6", kOther},
        {"shared/f7", nullptr, kOther},
        {"shared/f8", nullptr, 0},
        {"theirs/f9", nullptr, kOther},
        {"private/f10", nullptr, kOther},
        {"shared/d11", "../targets/sub", kOther},
        {"private/l12", "../shared/l1", 0},
    };
    // clang-format on
    for (const entry& e : entries) {
        const std::string at = dir.file(e.at);
        if (e.link) {
            ASSERT_EQ(::symlink(e.link, at.c_str()), 0) << at;
        } else {
            std::ofstream(at) << "precious";
        }
        ASSERT_EQ(::lchown(at.c_str(), e.owner, 0), 0) << at;
    }
    struct guard_case {
        const char* what;
        const char* name;     // opened, under the scratch directory
        const char* watched;  // the file it reaches, emptied only when opened
        bool opened;
    };
    // clang-format off
    const guard_case cases[] = {
        {"another user's link in a shared directory", "shared/l1", "targets/t1", false},
        {"the user's own link there", "shared/l2", "targets/t2", true},
        {"the directory owner's link", "theirs/l3", "targets/t3", true},
        {"another user's link where everyone writes, not sticky", "open/l4", "targets/t4", true},
        {"another user's link where the sticky directory's owner alone writes", "sticky/l5", "targets/t5", true},
        {"another user's link elsewhere", "private/l6", "targets/t6", true},
        {"another user's file in a shared directory", "shared/f7", "shared/f7", false},
        {"the user's own file there", "shared/f8", "shared/f8", true},
        {"the directory owner's file", "theirs/f9", "theirs/f9", true},
        {"another user's file elsewhere", "private/f10", "private/f10", true},
        {"another user's link to a directory, on the way", "shared/d11/new", nullptr, false},
        {"the user's link to another user's link", "private/l12", "targets/t1", false},
        {"through .. back into the shared directory", "private/../shared/l1", "targets/t1", false},
        {"a new name in the shared directory", "shared/new", nullptr, true},
    };
    // clang-format on
    for (const guard_case& c : cases) {
        SCOPED_TRACE(c.what);
        con_file_ptr f = posix_file::open(dir.file(c.name));
        EXPECT_EQ(static_cast<bool>(f), c.opened);
        if (f) {
            EXPECT_TRUE(f->close());
        }
        if (c.watched) {
            EXPECT_EQ(read_file(dir.file(c.watched)), c.opened ? "" : "precious");
        }
    }
    // Nothing was made through the refused link to a directory.
    EXPECT_EQ(size_of(dir.file("targets/sub/new")), -1);
    EXPECT_EQ(size_of(dir.file("shared/new")), 0);
}

TEST(CountFile, FileInUseIsRefusedAndLeftAsItIs) {
    files_on_disk disk;
    scratch_dir dir;
    const std::string file = dir.file("same");
    const std::string link = dir.file("link");
    const std::string sym = dir.file("sym");
    count_stream first;
    ASSERT_EQ(first.open(file.c_str()), 0);
    ASSERT_EQ(first.write("first", 5), 0);
    ASSERT_EQ(first.flush(), 0);
    ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink("same", sym.c_str()), 0);
    const std::string dotted = dir.path() + "/./same";
    for (const std::string& name : {file, link, sym, dotted}) {
        SCOPED_TRACE(name);
        count_stream second;
        EXPECT_EQ(second.open(name.c_str()), 1);
        EXPECT_FALSE(second.is_open());
        EXPECT_EQ(read_file(file), "first");
    }
    // The first stream goes on writing where it was.
    EXPECT_EQ(first.write("+more", 5), 0);
    EXPECT_EQ(first.close(), 0);
    EXPECT_EQ(read_file(file), "first+more");
    // Once it is closed the file may be had again, and is emptied.
    count_stream later;
    ASSERT_EQ(later.open(link.c_str()), 0);
    EXPECT_EQ(read_file(file), "");
    EXPECT_EQ(later.close(), 0);
}

std::atomic<int> g_alarms{0};
extern "C" void on_alarm(int) { g_alarms.fetch_add(1, std::memory_order_relaxed); }

TEST(CountFile, SurvivesShortWritesAndInterruptedCalls) {
    // A slow reader keeps the writer waiting in write(); alarms without
    // SA_RESTART cut those calls short or make them fail with EINTR.
    struct sigaction sa {
    }, old_sa{};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old_sa), 0);
    g_alarms = 0;

    const std::int16_t n = 1500;
    pipe_reader reader(n, 65536, 2000);
    itimerval every{{0, 500}, {0, 500}}, stop{};
    setitimer(ITIMER_REAL, &every, nullptr);
    auto [r, closed] = write_into(reader, n);
    setitimer(ITIMER_REAL, &stop, nullptr);
    sigaction(SIGALRM, &old_sa, nullptr);
    reader.join();

    EXPECT_GT(g_alarms.load(), 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(r.blocks, 42);
    EXPECT_EQ(reader.total, static_cast<std::int64_t>(oracle::count_size(n)));
    EXPECT_EQ(reader.first_diff, -1);
}

// The name as typed (code page 866) is spelled on disk in the terminal's
// charset; a letter the charset has no form for refuses the file.
TEST(CountFile, NamesAreSpelledInTheLocalesCharset) {
    // A backend that answers for file names as the terminal's does.
    struct charset_backend : test_backend {
        bool file_name(const char* cp866_name, std::string& out) override {
            return charset::file_system_name(cp866_name, out);
        }
    } b;
    con_set_backend(&b);
    struct row {
        const char* codeset;
        const char* typed;
        const char* on_disk;  // nullptr: refused, no file
    } rows[] = {
        {"UTF-8", "Дом"_866, "\xD0\x94\xD0\xBE\xD0\xBC"},
        {"KOI8-R", "Дом"_866, "\xE4\xCF\xCD"},
        {"IBM866", "Дом"_866, "\x84\xAE\xAC"},
        {"CP1251", "Дом"_866, "\xC4\xEE\xEC"},
        {"KOI8-R", "Счёт №1"_866, nullptr},  // № is not in KOI8-R
        {"ANSI_X3.4-1968", "Дом"_866, nullptr},
        {"ANSI_X3.4-1968", "plain.txt", "plain.txt"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.codeset) + " " + r.typed);
        scratch_dir dir;
        charset::terminal_charset cs(r.codeset);
        charset::use_for_file_names(&cs);
        count_stream s;
        int opened = s.open(dir.file(r.typed).c_str());
        charset::use_for_file_names(nullptr);
        EXPECT_EQ(opened, r.on_disk ? 0 : 1);
        EXPECT_EQ(s.close(), 0);
        std::vector<std::string> names = dir.entries();
        if (r.on_disk) EXPECT_EQ(names, std::vector<std::string>{r.on_disk});
        else EXPECT_TRUE(names.empty());
    }
    con_set_backend(nullptr);
}

}  // namespace
