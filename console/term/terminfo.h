// SPDX-License-Identifier: MIT
// What the terminal named by TERM can do, from the system's terminfo
// database (through libtinfo where the build found it).
#pragma once

#include <string>

struct term_caps {
    // Empty when the page can be drawn; else what the terminal lacks, for a
    // message ("TERM=dumb cannot address the cursor ...").
    std::string missing;
    // The terminal's line-drawing characters as terminfo's acsc lists them;
    // empty when it has none that the console can switch to.
    std::string acsc;
    bool known = false;     // the database has an entry for the terminal
    int colours = -1;       // the colours the entry gives (colors); -1: none
    bool underline = true;  // the entry has underline (smul); true without an entry
};

// Looks up the terminal named term (TERM's value; nullptr when unset). A
// terminal without an entry is taken for an xterm-like one, as it always was;
// only dumb, entries without cursor addressing and entries whose cursor
// addressing is not an ANSI (CSI) sequence are refused.
term_caps read_term_caps(const char* term);
