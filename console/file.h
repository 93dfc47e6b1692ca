// SPDX-License-Identifier: MIT
// The count file's system side, as the console offers it to the program: a
// name typed in code page 866 turned into the system's name, and an open
// file that takes whole batches of bytes. The console asks its backend for
// both (con_file_name, con_open_file in console.h); each platform's folder
// has its own side of the file (con_platform_open_file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// A run of bytes of a batch, left where its owner keeps it.
struct con_piece {
    const char* data;
    std::size_t size;
};

// One open output file.
class con_file {
public:
    virtual ~con_file() = default;
    // Writes the pieces in order, all of them (through short writes and
    // interrupted calls); total is the sum of their sizes. False on failure.
    virtual bool write(std::span<const con_piece> pieces, std::size_t total) = 0;
    // Sets aside room for size more bytes after the first `from` bytes the
    // file was given, the file's length unchanged, where that makes the
    // writes faster; true when reserved.
    virtual bool reserve(std::uint64_t from, std::uint64_t size) {
        (void)from;
        (void)size;
        return false;
    }
    // Gives back reserved room past the bytes written (after a failure).
    virtual void release() {}
    // Gives back what is still reserved and closes; false when that failed.
    virtual bool close() = 0;
};

// Owns one open file; move-only. (Not std::unique_ptr: its header brings the
// system's pause() along, which must not meet the toolkit's own.)
class con_file_ptr {
public:
    con_file_ptr() = default;
    explicit con_file_ptr(con_file* f) : f_(f) {}
    con_file_ptr(con_file_ptr&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
    con_file_ptr& operator=(con_file_ptr&& o) noexcept {
        if (this != &o) {
            delete f_;
            f_ = o.f_;
            o.f_ = nullptr;
        }
        return *this;
    }
    con_file_ptr(const con_file_ptr&) = delete;
    con_file_ptr& operator=(const con_file_ptr&) = delete;
    ~con_file_ptr() { delete f_; }
    con_file* operator->() const { return f_; }
    explicit operator bool() const { return f_ != nullptr; }
    void reset() {
        delete f_;
        f_ = nullptr;
    }

private:
    con_file* f_ = nullptr;
};

// A name typed in code page 866 in UTF-8: a backend's answer for the
// system's name where the system spells names in UTF-8. Always true.
bool con_utf8_file_name(const char* cp866_name, std::string& out);
// Creates (or empties) the count file under its system name on the platform
// the program was built for; never waits. nullptr when it cannot be had.
// Defined by the platform's file library (gub_platform_system), which the
// backends link and the console core does not.
con_file_ptr con_platform_open_file(const std::string& path);
