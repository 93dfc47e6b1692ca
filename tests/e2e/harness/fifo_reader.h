// SPDX-License-Identifier: MIT
// A FIFO read in a thread of its own at a pace the test sets, every byte
// checked against the count file for n as it comes: the program's write
// lasts as long as the test wants, and nothing of it may be lost.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/count_oracle.h"

namespace e2e {

class fifo_reader {
public:
    // Makes the FIFO at path and reads it: after every `every` bytes it
    // pauses for `pause`.
    fifo_reader(const std::string& path, int n, std::chrono::milliseconds pause,
                std::size_t every = std::size_t{1} << 20)
        : n_(n), every_(every), pause_ms_(pause.count()) {
        if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("cannot open the FIFO");
        thread_ = std::thread([this] { run(); });
    }
    ~fifo_reader() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    fifo_reader(const fifo_reader&) = delete;
    fifo_reader& operator=(const fifo_reader&) = delete;

    void pace(std::chrono::milliseconds pause) { pause_ms_ = pause.count(); }
    // Reads no further than `bytes` in all until a later call lets it go on;
    // the writer waits there with whatever the pipe holds.
    void stop_at(std::uint64_t bytes) { stop_at_ = bytes; }
    std::uint64_t bytes() const { return bytes_; }
    bool done() const { return done_; }
    // Waits until the writer has closed the FIFO; "" when everything agreed.
    // With prefix set, the bytes may end anywhere before the end of the count.
    std::string result(std::chrono::milliseconds deadline, bool prefix = false) {
        for (auto end = std::chrono::steady_clock::now() + deadline;
             !done_ && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done_) return "the FIFO was not closed";
        if (prefix && short_) return "";
        return error_;
    }

private:
    void run() {
        std::string want = oracle::kHeader;
        std::size_t at = 0;  // of want
        int j = 0;
        std::vector<char> buf(64 << 10);
        std::uint64_t paced = 0;
        while (!stop_) {
            std::size_t room = buf.size();
            if (pause_ms_ > 0 && every_ < room) room = every_;
            if (bytes_ >= stop_at_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            room = static_cast<std::size_t>(std::min<std::uint64_t>(room, stop_at_ - bytes_));
            ssize_t r = ::read(fd_, buf.data(), room);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                // No writer yet, nothing there yet, or (after the bytes) the end.
                if (r == 0 && bytes_ > 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            for (ssize_t i = 0; i < r && error_.empty(); ++i) {
                while (at == want.size()) {
                    if (j == n_) {
                        error_ = "more bytes than the count file has";
                        break;
                    }
                    want.erase(0, at);
                    at = 0;
                    oracle::append_group(want, ++j);
                }
                if (error_.empty() && buf[static_cast<std::size_t>(i)] != want[at++])
                    error_ = "the bytes part from the count file at byte " +
                             std::to_string(bytes_ + static_cast<std::uint64_t>(i));
            }
            bytes_ += static_cast<std::uint64_t>(r);
            if (bytes_ - paced >= every_) {
                paced = bytes_;
                // A pause that a new pace or the end cuts short.
                for (auto t0 = std::chrono::steady_clock::now();
                     !stop_ && std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(pause_ms_);)
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(pause_ms_, 5)));
            }
        }
        if (error_.empty() && (at != want.size() || j != n_)) {
            error_ = "the count file ends early, at byte " + std::to_string(bytes_);
            short_ = true;
        }
        done_ = true;
    }

    int n_;
    std::size_t every_;
    std::atomic<long> pause_ms_;
    int fd_ = -1;
    std::atomic<bool> stop_{false}, done_{false};
    std::atomic<std::uint64_t> bytes_{0};
    std::atomic<std::uint64_t> stop_at_{UINT64_MAX};
    std::string error_;
    bool short_ = false;  // the only fault: the bytes ended early
    std::thread thread_;
};

}  // namespace e2e
