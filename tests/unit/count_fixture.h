// SPDX-License-Identifier: MIT
// What the count file's tests share: scratch folders and the files in them,
// the progress window the writer draws in, a pipe read against the reference
// count. Include it after tests/unit/toolkit_fixture.h.
#pragma once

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
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/cp866.h"
#include "console/keys.h"
#include "console/term/charset.h"
#include "console/term/posix_file.h"
#include "console/testing/test_backend.h"
#include "include/window.h"
#include "program/count_file.h"
#include "tests/support/count_oracle.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8.h"

inline std::int32_t summ_of(std::int16_t n) { return static_cast<std::int32_t>(n) * (n + 1) / 2; }

// Runs body on the console; an exit inside it (which would skip the checks
// after it) fails the test at the caller's line.
inline void run_to_end(test_backend& b, const std::function<int()>& body, const char* file = __builtin_FILE(),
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

inline std::string read_file(const std::string& path) {
    std::string s;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return s;
    char buf[65536];
    ssize_t r;
    while ((r = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(r));
    ::close(fd);
    return s;
}

inline std::int64_t size_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Blocks standing in row 10 of the progress window, counted from column 17.
inline int blocks_on_page(const std::uint8_t* page) {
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
inline std::pair<bar_result, int> write_into(pipe_reader& reader, std::int16_t n) {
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
