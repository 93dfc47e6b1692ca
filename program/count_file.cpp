// SPDX-License-Identifier: MIT
#include "program/count_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "console/console.h"
#include "console/cp866.h"
#include "include/window.h"

// ---- count_stream --------------------------------------------------------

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
    handed_ += total;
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
        handed_ += n;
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

// ---- write_count ---------------------------------------------------------

namespace {

constexpr int kPerLine = 26;                          // grunts on a full line
constexpr std::size_t kLineBytes = kPerLine * 3 + 2;  // a full grunt line with its CR LF
constexpr int kChunkLines = 256;                      // full lines handed over in one call

// kChunkLines full grunt lines, handed to the stream from where they are. The
// last grunts of any line with its CR LF are a tail of the first line, which
// gives the short last line of a group.
struct grunt_lines {
    char b[kChunkLines * kLineBytes];
};

constexpr grunt_lines make_grunt_lines() {
    const char* grunt = "ГЫ "_866;
    grunt_lines g{};
    std::size_t k = 0;
    for (int line = 0; line < kChunkLines; ++line) {
        for (int i = 0; i < kPerLine; ++i)
            for (int c = 0; c < 3; ++c) g.b[k++] = grunt[c];
        g.b[k++] = '\r';
        g.b[k++] = '\n';
    }
    return g;
}

constexpr grunt_lines kLines = make_grunt_lines();

// The bar's side of the writer: a block at every step-th grunt of the run
// while fewer than 42 blocks stand. The writer tells it how many grunts it has
// handed to the stream, and the blocks due by then are drawn in order.
class progress_bar {
public:
    progress_bar(win& proc, std::int64_t step) : proc_(proc), step_(step), next_(step) {}

    void passed(std::int64_t grunts) {
        while (next_ > 0 && grunts >= next_) {
            proc_.puts("▓"_866);
            next_ = ++blocks_ < 42 ? next_ + step_ : 0;
        }
    }

private:
    win& proc_;
    std::int64_t step_;  // grunts from one block point to the next; 0: none
    std::int64_t next_;  // grunt of the next block to draw; 0: no more blocks
    int blocks_ = 0;
};

// j in decimal followed by CR LF; returns the length.
std::size_t number_line(std::int32_t j, char* out) {
    char digits[12];
    std::size_t n = 0;
    do digits[n++] = static_cast<char>('0' + j % 10);
    while ((j /= 10) > 0);
    for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    out[n++] = '\r';
    out[n++] = '\n';
    return n;
}

}  // namespace

std::uint64_t count_file_size(std::int16_t index) {
    std::uint64_t size = 35;  // the header line
    if (index < 1) return size;
    auto n = static_cast<std::uint64_t>(index);
    // Per group: the number, two line ends, the grunts, a line end after
    // every full line of 26 but the last.
    for (std::uint64_t low = 1, digits = 1; low <= n; low *= 10, ++digits)
        size += digits * (std::min(n, low * 10 - 1) - low + 1);
    size += 4 * n + 3 * n * (n + 1) / 2;
    // The line ends inside group j: (j - 1) / 26, summed over j = 1..n.
    std::uint64_t full = n / kPerLine, rest = n % kPerLine;
    size += 2 * (kPerLine * (full * (full - 1) / 2) + rest * full);
    return size;
}

int write_count(count_stream& fyp, std::int16_t index, std::int32_t summ, std::int32_t kolvo,
                std::int32_t& sch, win& proc) {
    // Block points, as a loop that counts sch up from 0 grunt by grunt and
    // draws when sch reaches q (then sch = 0) would meet them: every q-th
    // grunt for q > 0, every grunt for q = 0, never for q < 0 (sch never
    // falls to a negative q). A zero width, which the division cannot take,
    // draws no bar.
    sch = 0;
    bool has_q = kolvo != 0 && !(summ == INT32_MIN && kolvo == -1);
    std::int32_t q = has_q ? summ / kolvo : -1;
    progress_bar bar(proc, q > 0 ? q : q == 0 ? 1 : 0);
    fyp.reserve(count_file_size(index));

    if (fyp.write("File was created by ~Gub's Count~\r\n", 35)) return 1;
    std::int64_t grunts = 0;
    for (std::int32_t j = 1; j <= index; ++j) {
        char head[16];
        if (fyp.write(head, number_line(j, head))) return 1;
        // All lines of the group but the last are full; the last holds 1..26.
        std::int32_t left = j;
        while (left > kPerLine) {
            std::int32_t lines = std::min((left - 1) / kPerLine, kChunkLines);
            if (fyp.write_kept(kLines.b, static_cast<std::size_t>(lines) * kLineBytes)) return 1;
            left -= lines * kPerLine;
            grunts += lines * kPerLine;
            bar.passed(grunts);
        }
        std::size_t tail = static_cast<std::size_t>(left) * 3 + 2;
        if (fyp.write(kLines.b + kLineBytes - tail, tail)) return 1;
        grunts += left;
        bar.passed(grunts);
    }
    // What sch holds after the last grunt.
    if (q > 0) sch = static_cast<std::int32_t>(grunts % q);
    else if (q < 0) sch = static_cast<std::int32_t>(grunts);
    return fyp.flush();
}
