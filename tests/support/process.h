// SPDX-License-Identifier: MIT
// Whether a process is still running, from /proc.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace support {

// True once the process has ended: no entry in /proc, or a zombie.
inline bool process_gone(pid_t p) {
    std::ifstream f("/proc/" + std::to_string(p) + "/stat");
    std::string pid, comm, state;
    if (!(f >> pid >> comm >> state)) return true;
    return state == "Z" || state == "X";
}

}  // namespace support
