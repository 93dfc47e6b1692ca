// SPDX-License-Identifier: MIT
#include "program/count_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string>

#include "console/console.h"
#include "console/cp866.h"

count_stream::~count_stream() {
    close();
    delete[] room_;
}

int count_stream::open(const char* name, std::size_t typed) {
    // A 00h cuts the name short of what was typed: what the system would get
    // is not what the field shows.
    if (std::memchr(name, 0, typed)) {
        close();
        return 1;
    }
    return open(name);
}

int count_stream::open(const char* name) {
    close();
    std::string path;
    // No name may hold a control character; nor a letter the system cannot spell.
    if (cp866::has_control(name) || !con_file_name(name, path)) return 1;
    return attach(con_open_file(path));
}

int count_stream::attach(con_file_ptr file) {
    if (!file) return 1;
    close();
    file_ = std::move(file);
    failed_ = false;
    handed_ = 0;
    room_wanted_ = batch_size;
    return 0;
}

bool count_stream::reserve(std::uint64_t size) {
    if (!file_ || failed_) return false;
    // A small file needs no more room than it has bytes.
    room_wanted_ =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(room_used_ + size, kKeptMin, batch_size));
    return file_->reserve(handed_ + gathered_, size);
}

bool count_stream::buffered() {
    // The room is had when first needed, and grows only while it is empty.
    // Without it the stream still works, one file write per call.
    if (room_size_ < room_wanted_ && room_used_ == 0) {
        if (char* bigger = new (std::nothrow) char[room_wanted_]) {
            delete[] room_;
            room_ = bigger;
            room_size_ = room_wanted_;
        }
        room_wanted_ = room_size_;
    }
    return room_ != nullptr;
}

int count_stream::fail() {
    failed_ = true;
    if (file_) file_->release();
    return 1;
}

std::int64_t count_stream::steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void count_stream::handed(std::size_t n) {
    handed_ += n;
    std::int64_t now = now_();
    if (looked_ && now - busy_at_ < con_busy_every_ms) return;
    looked_ = true;
    busy_at_ = now;
    con_busy();
}

void count_stream::add(const char* data, std::size_t n) {
    if (count_ > 0 && pieces_[count_ - 1].data + pieces_[count_ - 1].size == data)
        pieces_[count_ - 1].size += n;
    else pieces_[count_++] = {data, n};
    gathered_ += n;
}

int count_stream::drain() {
    int n = count_;
    std::size_t total = gathered_;
    count_ = 0;
    gathered_ = 0;
    room_used_ = 0;
    if (n == 0) return 0;
    if (!file_->write(std::span<const con_piece>(pieces_, static_cast<std::size_t>(n)), total)) return fail();
    handed(total);
    return 0;
}

// Both writers fill the batch to exactly batch_size before draining it. The
// room holds batch_size bytes, or the whole file when it is announced to be
// smaller, and so does not run out first; were it ever full, or the list of
// pieces (kept pieces are long enough for it to last), the batch would simply
// go out early.

int count_stream::write(const char* data, std::size_t n) {
    if (!file_ || failed_) return 1;
    if (!buffered()) {
        const con_piece one{data, n};
        if (!file_->write(std::span<const con_piece>(&one, 1), n)) return fail();
        handed(n);
        return 0;
    }
    while (n > 0) {
        // A full room goes out only when more is to be copied: the last
        // bytes of a file that fits wait for the flush.
        if ((count_ == kMaxPieces || room_used_ == room_size_) && drain()) return 1;
        std::size_t k = std::min({n, batch_size - gathered_, room_size_ - room_used_});
        std::memcpy(room_ + room_used_, data, k);
        add(room_ + room_used_, k);
        room_used_ += k;
        data += k;
        n -= k;
        if (gathered_ == batch_size && drain()) return 1;
    }
    return 0;
}

int count_stream::write_kept(const char* data, std::size_t n) {
    if (!file_ || failed_) return 1;
    if (n < kKeptMin || !buffered()) return write(data, n);
    while (n > 0) {
        if (count_ == kMaxPieces && drain()) return 1;
        std::size_t k = std::min(n, batch_size - gathered_);
        add(data, k);
        data += k;
        n -= k;
        if (gathered_ == batch_size && drain()) return 1;
    }
    return 0;
}

int count_stream::flush() {
    if (!file_ || failed_) return 1;
    return count_ > 0 ? drain() : 0;
}

int count_stream::close() {
    if (!file_) return 0;
    int r = failed_ || (count_ > 0 && drain()) ? 1 : 0;
    if (!file_->close()) r = 1;
    file_.reset();
    count_ = 0;
    gathered_ = 0;
    room_used_ = 0;
    return r;
}
