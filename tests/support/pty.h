// SPDX-License-Identifier: MIT
// A pseudo-terminal pair in raw mode: the program's side (slave) and the far
// side a test plays the terminal on (master).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace support {

struct pty {
    int master = -1, slave = -1;
    pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
    }
    ~pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    pty(const pty&) = delete;
    pty& operator=(const pty&) = delete;

    // What the program wrote, read on the far side until quiet_ms of silence
    // or until it ends with `until` (when given).
    std::string written(int quiet_ms = 50, const char* until = nullptr) const {
        std::string s;
        char buf[256];
        pollfd p{master, POLLIN, 0};
        std::size_t ul = until ? std::strlen(until) : 0;
        while (poll(&p, 1, quiet_ms) > 0) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            s.append(buf, static_cast<std::size_t>(n));
            if (ul && s.size() >= ul && s.compare(s.size() - ul, ul, until) == 0) break;
        }
        return s;
    }
    // Sends bytes from the far side, as typed or answered by the terminal.
    void send(const std::string& bytes) const {
        ssize_t w = ::write(master, bytes.data(), bytes.size());
        (void)w;
    }
};

}  // namespace support
