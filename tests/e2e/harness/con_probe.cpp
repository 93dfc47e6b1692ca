// SPDX-License-Identifier: MIT
// A probe of the terminal console for the end-to-end tests and for looking
// at a terminal by hand:
//   rows 0..15, columns 0..15: the 256 code page 866 glyphs (byte y * 16 + x)
//   rows 0..7, columns 20..35: '#' in foreground x - 20 on background y
//   row 9, columns 20..27: 'B' with the blink bit set (bg y - 20, fg 14)
//   row 17: "keys: N", the number of key words read
//   row 18: the last key words read, in hex, newest last
//   row 22: a counter written during long work ('W' starts 3 s of it)
//   the cursor visible at column 40 of row 20
// Ctrl+X ends it with status 0. With the argument "kbhit" it waits for keys
// through a kbhit loop (a Ctrl+C then ends it as interrupted), else through
// the blocking key read. With the arguments "job FILE" it runs as a job of
// its own, as an interactive shell starts one (its own process group in the
// terminal's foreground, so that it can be stopped), and writes the job's
// pid to FILE.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>

#include "console/console.h"

namespace {

void put(int x, int y, std::uint8_t ch, std::uint8_t attr) {
    far_ptr p = con_page_ptr();
    p[(y * CON_COLS + x) * 2] = ch;
    p[(y * CON_COLS + x) * 2 + 1] = attr;
}

void text(int x, int y, const char* s, std::uint8_t attr = 0x07) {
    for (; *s && x < CON_COLS; ++s, ++x) put(x, y, static_cast<std::uint8_t>(*s), attr);
    con_update();
}

void clear_row(int y) {
    for (int x = 0; x < CON_COLS; ++x) put(x, y, ' ', 0x07);
}

// The job-control part of a shell: the probe in a process group of its own,
// in the terminal's foreground; returns in the job, or ends with its status.
void run_as_job(const char* pid_file) {
    int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return;
    signal(SIGTTOU, SIG_IGN);
    pid_t c = fork();
    if (c == 0) {
        setpgid(0, 0);
        tcsetpgrp(tty, getpid());
        // As a shell starts its jobs: the stop signals at their defaults
        // (tmux starts its panes with SIGTTIN and SIGTTOU ignored).
        signal(SIGTTOU, SIG_DFL);
        signal(SIGTTIN, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        close(tty);
        return;
    }
    if (c < 0) std::exit(126);
    setpgid(c, c);
    tcsetpgrp(tty, c);
    if (std::FILE* f = std::fopen(pid_file, "w")) {
        std::fprintf(f, "%d\n", static_cast<int>(c));
        std::fclose(f);
    }
    int st = 0;
    while (waitpid(c, &st, 0) < 0 && errno == EINTR) {
    }
    tcsetpgrp(tty, getpgrp());
    if (WIFSIGNALED(st)) {
        signal(WTERMSIG(st), SIG_DFL);
        raise(WTERMSIG(st));
    }
    std::exit(WIFEXITED(st) ? WEXITSTATUS(st) : 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "job") == 0) run_as_job(argv[2]);
    bool use_kbhit = argc > 1 && std::strcmp(argv[1], "kbhit") == 0;
    if (!con_open()) return 1;
    con_reset();
    for (int b = 0; b < 256; ++b) put(b % 16, b / 16, static_cast<std::uint8_t>(b), 0x07);
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) put(20 + fg, bg, '#', static_cast<std::uint8_t>(bg * 16 + fg));
    for (int bg = 0; bg < 8; ++bg) put(20 + bg, 9, 'B', static_cast<std::uint8_t>(0x80 | bg * 16 | 14));
    text(0, 17, "keys: 0");
    con_set_cursor_shape(7, 8);
    gotoxy(41, 21);

    std::deque<std::uint16_t> last;
    unsigned count = 0;
    for (;;) {
        if (use_kbhit)
            while (!kbhit()) {
            }
        std::uint16_t k = con_key_read();
        ++count;
        last.push_back(k);
        while (last.size() > 15) last.pop_front();
        // The words first, then the count: once the count is shown, the
        // words of its keys are on the screen too.
        char buf[96];
        std::string row;
        for (auto w : last) {
            std::snprintf(buf, sizeof buf, "%04X ", w);
            row += buf;
        }
        clear_row(18);
        text(0, 18, row.c_str());
        std::snprintf(buf, sizeof buf, "keys: %u", count);
        clear_row(17);
        text(0, 17, buf);
        if (k == 0x2D18) return 0;  // Ctrl+X
        if (k == 0x1157) {          // 'W': long work that keeps writing cells
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
            unsigned long n = 0;
            while (std::chrono::steady_clock::now() < until) {
                std::snprintf(buf, sizeof buf, "work %lu", ++n);
                text(0, 22, buf);
            }
            text(0, 22, "work done           ");
        }
    }
}
