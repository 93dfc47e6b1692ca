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

// The bar's block points during a run: a block at every step-th grunt while
// fewer than 42 blocks stand. The writer tells it how many grunts it has
// handed to the stream, and the blocks due by then are drawn in order.
class block_points {
public:
    block_points(win& window, std::int64_t step) : window_(window), step_(step), next_(step) {}

    void passed(std::int64_t grunts) {
        while (next_ > 0 && grunts >= next_) {
            window_.puts("▓"_866);
            next_ = ++blocks_ < 42 ? next_ + step_ : 0;
        }
    }

private:
    win& window_;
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

std::uint64_t count_file_size(std::int16_t count) {
    std::uint64_t size = 35;  // the header line
    if (count < 1) return size;
    auto n = static_cast<std::uint64_t>(count);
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

int write_count(count_stream& stream, std::int16_t count, count_bar& bar) {
    // Block points, as a loop that counts since_block up from 0 grunt by
    // grunt and draws when it reaches q (then 0 again) would meet them: every
    // q-th grunt for q > 0, every grunt for q = 0, never for q < 0 (the count
    // never falls to a negative q). A zero width, which the division cannot
    // take, draws no bar.
    bar.since_block = 0;
    bool has_q = bar.width != 0 && !(bar.grunts == INT32_MIN && bar.width == -1);
    std::int32_t q = has_q ? bar.grunts / bar.width : -1;
    block_points points(bar.window, q > 0 ? q : q == 0 ? 1 : 0);
    stream.reserve(count_file_size(count));

    if (stream.write("File was created by ~Gub's Count~\r\n", 35)) return 1;
    std::int64_t grunts = 0;
    for (std::int32_t j = 1; j <= count; ++j) {
        char head[16];
        if (stream.write(head, number_line(j, head))) return 1;
        // All lines of the group but the last are full; the last holds 1..26.
        std::int32_t left = j;
        while (left > kPerLine) {
            std::int32_t lines = std::min((left - 1) / kPerLine, kChunkLines);
            if (stream.write_kept(kLines.b, static_cast<std::size_t>(lines) * kLineBytes)) return 1;
            left -= lines * kPerLine;
            grunts += lines * kPerLine;
            points.passed(grunts);
        }
        std::size_t tail = static_cast<std::size_t>(left) * 3 + 2;
        if (stream.write(kLines.b + kLineBytes - tail, tail)) return 1;
        grunts += left;
        points.passed(grunts);
    }
    // What the count since the last block point holds after the last grunt.
    if (q > 0) bar.since_block = static_cast<std::int32_t>(grunts % q);
    else if (q < 0) bar.since_block = static_cast<std::int32_t>(grunts);
    return stream.flush();
}
