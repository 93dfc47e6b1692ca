// SPDX-License-Identifier: MIT
#include "console/term/terminfo.h"

#include <cstring>

#include "console/term/charset.h"

#ifdef GUB_HAVE_TERMINFO
#include <term.h>
#undef lines
#undef columns
#endif

namespace {

std::string refusal(const std::string& term) {
    return "the terminal TERM=" + term +
           " cannot move the cursor (its terminfo entry has no cursor addressing, cup)";
}

// The program moves the cursor and sets colours with ANSI control sequences
// (CSI, ESC [ or its 8-bit form); a terminal whose own cursor addressing is
// something else (vt52: ESC Y row col) would show them as text.
bool is_csi(const char* s) {
    return (s[0] == '\033' && s[1] == '[') || static_cast<unsigned char>(s[0]) == 0x9B;
}

std::string non_ansi(const std::string& term) {
    return "the terminal TERM=" + term +
           " does not move the cursor with ANSI sequences (its terminfo entry's cursor addressing, cup,"
           " is not of the form ESC [ row ; column H)";
}

}  // namespace

term_caps read_term_caps(const char* term) {
    term_caps caps;
    caps.acsc = charset::vt100_acsc;
    if (!term || !*term) return caps;
    std::string name = term;
#ifdef GUB_HAVE_TERMINFO
    int err = 0;
    if (setupterm(const_cast<char*>(term), -1, &err) == 0) {
        caps.known = true;
        auto str = [](const char* cap) -> const char* {
            char* s = tigetstr(const_cast<char*>(cap));
            return s == reinterpret_cast<char*>(-1) ? nullptr : s;
        };
        int colors = tigetnum(const_cast<char*>("colors"));
        caps.colours = colors > 0 ? colors : -1;
        caps.underline = str("smul") != nullptr;
        const char* cup = str("cup");
        if (!cup) caps.missing = refusal(name);
        else if (!is_csi(cup)) caps.missing = non_ansi(name);
        // The console switches with ESC ( 0 and ESC ( B, which terminals
        // whose own switch is that or SO/SI (with the set in G1) understand.
        const char* smacs = str("smacs");
        const char* acsc = str("acsc");
        bool vt100 = smacs && (std::strcmp(smacs, "\033(0") == 0 || std::strcmp(smacs, "\016") == 0);
        caps.acsc = vt100 && acsc ? acsc : "";
        del_curterm(cur_term);
        return caps;
    }
#endif
    if (name == "dumb") {
        caps.known = true;
        caps.missing = refusal(name);
        caps.acsc.clear();
    }
    return caps;
}
