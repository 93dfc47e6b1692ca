// SPDX-License-Identifier: MIT
#include "console/term/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tty {

namespace {

// Everything restore() touches is set up before the signal handlers are
// installed and is only read by them.
int g_in = -1, g_out = -1;
bool g_owned = false;  // g_in was opened here
termios g_saved;       // the modes found at start
termios g_raw_modes;
volatile sig_atomic_t g_raw = 0;  // the terminal is in our modes
// The reset string; two buffers so that a handler never sees one half-written.
char g_reset[2][128];
// The device status request (DSR); the terminal answers ESC [ 0 n.
constexpr char kStatusRequest[] = "\033[5n";
std::size_t g_reset_len[2] = {0, 0};
// The buffer restore sends; set_prompt_row fills the other one.
volatile sig_atomic_t g_reset_cur = 0;

// Gives up at the 100th interruption in total or at any other error, so that restore cannot hang
// here inside a handler.
void write_raw(const char* p, std::size_t n) {  // async-signal-safe
    int tries = 0;
    while (n > 0) {
        ssize_t w = ::write(g_out, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR && ++tries < 100) {
            continue;
        } else {
            return;
        }
    }
}

// Reads what the terminal sends until its answer to a status request
// (ESC [ digits n) or kDrainMs of it; throws it all away. Async-signal-safe.
void drain_to_status_answer() {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    int state = 0;  // of the answer: 0 nothing, 1 ESC, 2 ESC [, 3 ESC [ digits
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long spent = (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
        if (spent >= kDrainMs) return;
        pollfd p{g_in, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(kDrainMs - spent));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || !(p.revents & POLLIN)) return;  // silence, or the terminal is gone
        char buf[256];
        ssize_t n = ::read(g_in, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            char c = buf[i];
            if (c == '\033') state = 1;
            else if (state == 1) state = c == '[' ? 2 : 0;
            else if (state >= 2 && c >= '0' && c <= '9') state = 3;
            else if (state == 3 && c == 'n') return;
            else state = 0;
        }
    }
}

bool take(int in, int out, const char* name) {
    termios t;
    if (tcgetattr(in, &t) != 0) {
        std::fprintf(stderr, "gub_isp: %s is not a terminal (%s).\n", name, std::strerror(errno));
        return false;
    }
    g_in = in;
    g_out = out;
    save_modes();
    set_prompt_row(25);
    return true;
}

}  // namespace

void save_modes() {
    termios t;
    if (g_raw || tcgetattr(g_in, &t) != 0) return;
    g_saved = t;
    g_raw_modes = g_saved;
    g_raw_modes.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    g_raw_modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    g_raw_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    g_raw_modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    g_raw_modes.c_cflag |= CS8;
    g_raw_modes.c_cc[VMIN] = 1;
    g_raw_modes.c_cc[VTIME] = 0;
}

bool open_controlling() {
    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        std::fprintf(stderr,
                     "gub_isp: no terminal to run on (/dev/tty: %s).\n"
                     "Start it from a terminal window or console.\n",
                     std::strerror(errno));
        return false;
    }
    if (!take(fd, fd, "/dev/tty")) {
        ::close(fd);
        return false;
    }
    g_owned = true;
    return true;
}

bool open_fds(int in, int out) {
    // These descriptors stay the caller's: close() only forgets them.
    g_owned = false;
    return take(in, out, "the input");
}

// Comes after restore, which still needs both descriptors.
void close() {
    if (g_owned && g_in >= 0) ::close(g_in);
    g_owned = false;
    g_in = g_out = -1;
}

int in_fd() { return g_in; }
int out_fd() { return g_out; }

void enter_raw() {
    tcsetattr(g_in, TCSANOW, &g_raw_modes);
    g_raw = 1;
}

bool is_raw() { return g_raw != 0; }

void let_go() { g_raw = 0; }

void restore() {
    if (!g_raw) return;
    g_raw = 0;
    int i = g_reset_cur;
    write_raw(g_reset[i], g_reset_len[i]);
    // The terminal answers in order: its answer comes after every report it
    // sent before it took the reset.
    write_raw(kStatusRequest, sizeof kStatusRequest - 1);
    drain_to_status_answer();
    tcflush(g_in, TCIFLUSH);  // typed or pasted for the program: never for the shell
    tcsetattr(g_in, TCSANOW, &g_saved);
}

void set_prompt_row(int row) {
    int next = 1 - g_reset_cur;
    int n =
        std::snprintf(g_reset[next], sizeof g_reset[next],
                      "\033[0m\033(B\033[?1006l\033[?1000l\033[?2004l\033[?7h\033[%d;1H\r\n\033[?25h", row);
    g_reset_len[next] = n > 0 ? static_cast<std::size_t>(n) : 0;
    g_reset_cur = next;
}

bool size(int& cols, int& rows) {
    // Some terminals report 0 by 0; that counts as unknown, and cols and rows stay untouched for
    // the caller's fallback.
    winsize ws{};
    if (ioctl(g_in, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    cols = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

bool in_foreground() {
    pid_t pg = tcgetpgrp(g_in);
    return pg < 0 || pg == getpgrp();
}

// Unlike write_raw it waits for a slow terminal, however long. False can come after part of the
// data has gone out.
bool write_all(const char* data, std::size_t n) {
    std::size_t off = 0;
    while (off < n) {
        ssize_t w = ::write(g_out, data + off, n - off);
        if (w > 0) {
            off += static_cast<std::size_t>(w);
        } else if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (errno == EAGAIN) {
                pollfd p{g_out, POLLOUT, 0};
                // Waits for room instead of spinning; after 100 ms the write is tried again
                // whatever poll said.
                poll(&p, 1, 100);
            }
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace tty
