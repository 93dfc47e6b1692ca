// SPDX-License-Identifier: MIT
// The program's dialogue as the end-to-end tests see it: the screens it
// should show (tests/support/screens.h as terminal pictures), the count files
// it should leave (tests/support/count_oracle.h), and gub_isp run in tmux in
// a working directory of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness/page.h"
#include "tests/e2e/harness/tmux.h"
#include "tests/support/count_oracle.h"
#include "tests/support/screens.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8.h"

namespace e2e::dialogue {

namespace fs = std::filesystem;

inline const std::string kProgram = GUB_ISP_PATH;

using screens::kBanner;
using screens::kCreateError;
using screens::kNote;
using screens::kWriteError;
using support::utf8_prefix;

// ---- The screens as they should look ----------------------------------------

// A page and the terminal's cursor on it.
struct view {
    page p = page::desktop();
    bool visible = false;
    int cx = 0, cy = 0;  // looked at only when visible
};

// A screen of tests/support/screens.h as the terminal should show it; the
// position of a hidden cursor cannot be seen there.
inline view view_of(const screens::picture& pic) {
    view v;
    v.p = pic;
    v.visible = pic.cur_visible;
    v.cx = pic.cur_x;
    v.cy = pic.cur_y;
    return v;
}

inline view welcome() { return view_of(screens::welcome()); }
inline view name_screen(const std::string& shown) { return view_of(screens::name_field(shown)); }
inline view banner_screen(const std::string& digits) { return view_of(screens::banner(digits)); }
inline view note_screen(const std::string& digits) { return view_of(screens::size_note(digits)); }
inline view progress_screen(const std::string& digits, int blocks) {
    return view_of(screens::progress(digits, blocks));
}
inline view menu_screen(const std::string& digits, int blocks, int lit) {
    return view_of(screens::menu(digits, blocks, lit));
}
inline view farewell() { return view_of(screens::farewell()); }
inline view empty_grey() { return view_of(screens::cleared()); }

inline bool matches(const view& v, const screen& s) {
    return differences(v.p, s).empty() && s.cursor_visible == v.visible &&
           (!v.visible || (s.cursor_x == v.cx && s.cursor_y == v.cy));
}

inline std::string cursor_of(const screen& s) {
    return "cursor " + std::to_string(s.cursor_x) + "," + std::to_string(s.cursor_y) +
           (s.cursor_visible ? " visible" : " hidden");
}

// ---- Count files as they should be ------------------------------------------

using oracle::count_bytes;
using oracle::count_size;
using oracle::kHeader;

// Compares a file with the count for n; "" when equal. With prefix set, the
// file may also end anywhere before the end of the count.
inline std::string compare_with_count(const std::string& path, int n, bool prefix = false) {
    return oracle::compare_file(path, n, prefix);
}

inline std::string file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// ---- The program in its own working directory ----------------------------------

inline options in_dir(options o, const std::string& dir) {
    if (o.workdir.empty()) o.workdir = dir;
    return o;
}

// gub_isp run in tmux in a working directory of its own (or in o.workdir).
class program {
    support::temp_dir work_{"gub-e2erun"};  // declared first, so removed after the tmux server has gone
    std::string dir_;

public:
    session s;

    // command: the shell command that runs the program (gub_isp by default).
    explicit program(options o = {}, const std::string& command = session::quote(kProgram))
        : dir_(in_dir(o, work_.path()).workdir), s(command, in_dir(std::move(o), work_.path())) {}

    std::string file(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& dir() const { return dir_; }
    // The names in the working directory.
    std::set<std::string> names() const {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(dir_)) n.insert(e.path().filename().string());
        return n;
    }

    // Waits until the terminal shows v, cursor included.
    bool shows(const view& v, const std::string& what, duration deadline = kDeadline) const {
        screen sc;
        if (s.wait_for([&](const screen& x) { return matches(v, x); }, deadline, &sc)) return true;
        ADD_FAILURE() << "not shown: " << what << "\n"
                      << differences(v.p, sc) << cursor_of(sc) << ", expected "
                      << (v.visible ? std::to_string(v.cx) + "," + std::to_string(v.cy) + " visible"
                                    : "hidden")
                      << "\n"
                      << sc.dump();
        return false;
    }

    // The steps of a run, each from the screen it starts on.
    bool past_welcome() const {
        if (!shows(welcome(), "the welcome")) return false;
        s.keys({"x"});
        return true;
    }
    bool name(const std::string& typed) const {
        if (!shows(name_screen(""), "the empty name field")) return false;
        if (!typed.empty()) {
            s.type(typed);
            if (!shows(name_screen(typed), "the name typed")) return false;
        }
        s.keys({"Enter"});
        return true;
    }
    bool count(const std::string& digits) const {
        if (!shows(banner_screen(""), "the banner")) return false;
        s.type(digits);
        if (!shows(banner_screen(digits), "the digits")) return false;
        s.keys({"Enter"});
        return true;
    }
    bool note(const std::string& digits) const {
        if (!shows(note_screen(digits), "the size note")) return false;
        s.keys({"x"});
        return true;
    }
    // The menu, then Enter on item `pick`.
    bool answer(const std::string& digits, int blocks, int pick) const {
        if (!shows(menu_screen(digits, blocks, 0), "the repeat menu")) return false;
        if (pick == 1) {
            s.keys({"Down"});
            if (!shows(menu_screen(digits, blocks, 1), "НЕТ highlighted")) return false;
        }
        s.keys({"Enter"});
        return true;
    }
    // One run from the empty name field to the answer.
    bool run(const std::string& name_typed, const std::string& digits, int blocks, int pick) const {
        return name(name_typed) && count(digits) && note(digits) && answer(digits, blocks, pick);
    }

    bool ended_with(int status) const {
        if (!s.wait_exit()) {
            ADD_FAILURE() << "the program did not end\n" << s.capture().dump();
            return false;
        }
        EXPECT_EQ(s.status(), status);
        return s.status() == status;
    }
};

// After the program: the terminal's modes as before, the cursor visible,
// auto-wrap on, colours reset (the wrapper's line in the default colours),
// that line at the bottom, and the program's last picture kept above it.
inline void expect_terminal_restored(const session& s, const page& last_picture) {
    EXPECT_EQ(s.stty_after(), s.stty_before()) << "the terminal modes were not restored";
    std::optional<screen> after = s.after_exit();
    ASSERT_TRUE(after) << "no line after the program\n" << s.capture().dump();
    const screen& now = *after;
    EXPECT_TRUE(now.cursor_visible) << "the cursor is hidden after the program";
    EXPECT_EQ(s.format("#{wrap_flag}"), "1") << "auto-wrap is off after the program";
    int m = exit_line(now);
    ASSERT_GE(m, 0) << now.dump();
    EXPECT_EQ(m, now.rows - 1) << "the line after the program is not at the bottom\n" << now.dump();
    for (int x = 0; x < 8; ++x) {
        const cell& c = now.at(x, m);
        EXPECT_TRUE(c.fg == -1 && c.bg == -1 && !c.bold && !c.blink && !c.reverse && !c.underline)
            << "colours not reset: cell " << x << " of the line after the program";
    }
    std::optional<screen> last = s.last_page();
    ASSERT_TRUE(last) << s.capture(true).dump();
    EXPECT_EQ(differences(last_picture, *last), "") << "the last picture is not kept above the prompt\n"
                                                    << s.capture(true).dump();
}
inline void expect_terminal_restored(const session& s, const view& last) {
    expect_terminal_restored(s, last.p);
}

// The blocks standing in the progress bar.
inline int blocks_in_bar(const screen& s) {
    int n = 0;
    for (int x = 17; x <= 58; ++x) n += s.at(x, 10).ch == "▓";
    return n;
}

}  // namespace e2e::dialogue
