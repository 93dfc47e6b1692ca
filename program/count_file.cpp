// SPDX-License-Identifier: MIT
#include "program/count_file.h"

#include <algorithm>

#include "console/cp866.h"
#include "include/window.h"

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
