// SPDX-License-Identifier: MIT
#include "console/term/utf8_probe.h"
#include "console/term/clock.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace utf8_probe {

// Every ESC [ is tried as a start, and a sequence that turns out to be something else, such as an
// arrow key, is passed over. In "x ESC [5;2R" without the space, begin is 1, end is 7 and the
// result is 2.
int find_report(const std::string& in, std::size_t& begin, std::size_t& end) {
    for (std::size_t i = 0; i + 1 < in.size(); ++i) {
        if (in[i] != '\033' || in[i + 1] != '[') continue;
        std::size_t j = i + 2;
        long row = 0, col = 0;
        bool row_digits = false, col_digits = false;
        // The bound keeps the number from overflowing: at most 99999 * 10 + 9 is reached. Digits
        // beyond that stay unread and fail the separator test below.
        while (j < in.size() && in[j] >= '0' && in[j] <= '9' && row < 100000) {
            row = row * 10 + (in[j++] - '0');
            row_digits = true;
        }
        if (!row_digits || j >= in.size() || in[j] != ';') continue;
        ++j;
        while (j < in.size() && in[j] >= '0' && in[j] <= '9' && col < 100000) {
            col = col * 10 + (in[j++] - '0');
            col_digits = true;
        }
        if (!col_digits || j >= in.size() || in[j] != 'R') continue;
        begin = i;
        end = j + 1;
        return static_cast<int>(col);
    }
    return -1;
}

namespace {

bool write_all(int fd, const char* p, std::size_t n) {
    // A write may take only part of the bytes, so the rest is sent again; an interrupted call is
    // repeated.
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (!(w < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int ask(int in_fd, int out_fd, std::string& typed) {
    if (!write_all(out_fd, request, sizeof request - 1)) return -1;
    std::string in;
    int column = -1;
    std::size_t begin = 0, end = 0;
    // The deadline is fixed once, so keys typed meanwhile and interrupted calls do not lengthen
    // the wait.
    const std::int64_t deadline = term_clock::now_ms() + wait_ms;
    for (;;) {
        std::int64_t left = deadline - term_clock::now_ms();
        if (left <= 0) break;
        pollfd p{in_fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || !(p.revents & POLLIN)) break;
        char buf[256];
        ssize_t n = ::read(in_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        in.append(buf, static_cast<std::size_t>(n));
        // The report may arrive split over several reads, so the search runs over everything
        // gathered so far.
        column = find_report(in, begin, end);
        if (column >= 0) break;
    }
    // The line is put back whether or not an answer came.
    write_all(out_fd, cleanup, sizeof cleanup - 1);
    if (column < 0) {
        typed += in;
        return -1;
    }
    // Only the report is cut out: "a", the report, then "b" leaves "ab" in typed.
    typed += in.substr(0, begin);
    typed += in.substr(end);
    return column;
}

}  // namespace utf8_probe
