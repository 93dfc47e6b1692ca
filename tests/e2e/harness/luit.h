// SPDX-License-Identifier: MIT
// luit, which stands between the UTF-8 tmux and a program that speaks another
// charset (both ways): Debian's package luit, or the binary GUB_LUIT names.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/harness/tmux.h"

namespace e2e {

// The first program of that name in PATH, or "".
inline std::string in_path(const std::string& name) {
    const char* p = std::getenv("PATH");
    std::string path = p ? p : "/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t to = path.find(':', from);
        if (to == std::string::npos) to = path.size();
        std::string cand = path.substr(from, to - from) + "/" + name;
        if (access(cand.c_str(), X_OK) == 0) return cand;
        from = to + 1;
    }
    return "";
}

// The luit to use, or "" when there is none.
inline std::string luit_program() {
    const char* l = std::getenv("GUB_LUIT");
    return l && *l ? l : in_path("luit");
}

// Its major version ("luit - 2.0-20221028"), 0 when unknown. The older luit
// of x11-utils (1.x) knows no code page 866.
inline int luit_major(const std::string& luit) {
    std::string v = run({luit, "-V"}).out;
    std::size_t dash = v.rfind(" - ");
    return dash == std::string::npos ? 0 : std::atoi(v.c_str() + dash + 3);
}

// The wrapper option for a program shown through luit in that encoding.
inline std::string luit_wrapper(const std::string& encoding) {
    return session::quote(luit_program()) + " -encoding " + encoding + " --";
}

}  // namespace e2e
