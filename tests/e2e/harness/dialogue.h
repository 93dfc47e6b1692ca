// The program's dialogue as the end-to-end tests see it: the screens it
// should show, the count files it should leave, and gub_isp run in tmux in a
// working directory of its own.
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

#include "page.h"
#include "tmux.h"

#define SKIP_WITHOUT_TMUX() \
    if (!e2e::session::available()) GTEST_SKIP() << "tmux is not installed"

namespace e2e::dialogue {

namespace fs = std::filesystem;

inline const std::string kProgram = GUB_ISP_PATH;

// ---- Texts ----------------------------------------------------------------

inline const std::string kNote = "Примерный объем файла - (В будущей разработке)";
inline const std::string kCreateError = "Ошибка создания файла! Нажмите что-нибудь!";
inline const std::string kWriteError = "Ошибка записи файла! Нажмите что-нибудь!";
inline const std::string kBanner[4] = {
    "Программа пишет в файл числа от 1",
    "до N, после",
    "числа j ставит j ГЫ.",
    "Введите N (от 1 до 32767) и Enter:",
};
inline const int kBannerCol[4] = {22, 33, 28, 21};

// The characters of a UTF-8 string, one string each.
inline std::vector<std::string> chars(const std::string& s) {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        v.push_back(s.substr(i, len));
        i += len;
    }
    return v;
}

inline int length(const std::string& s) { return static_cast<int>(chars(s).size()); }

inline std::string first_chars(const std::string& s, int n) {
    std::string out;
    auto v = chars(s);
    for (int i = 0; i < n && i < static_cast<int>(v.size()); ++i) out += v[static_cast<std::size_t>(i)];
    return out;
}

// ---- The screens as they should look ----------------------------------------

// A page and the terminal's cursor on it.
struct view {
    page p{"░", 0x71};
    bool visible = false;
    int cx = 0, cy = 0;  // looked at only when visible

    view& cursor(int x, int y) {
        visible = true;
        cx = x;
        cy = y;
        return *this;
    }
    view& hidden() {
        visible = false;
        return *this;
    }
};

inline void window(page& p, int x1, int y1, int x2, int y2, int attr, const std::string& title, int title_col) {
    p.fill(x1, y1, x2, y2, " ", attr);
    p.frame(x1, y1, x2, y2, attr);
    if (!title.empty()) p.text(title_col, y1, title, attr);
}

// Text written to standard output at the console cursor: every character
// keeps the colour of its cell, and the text runs on into the next row.
inline void console_text(page& p, int x, int y, const std::string& s) {
    for (const auto& c : chars(s)) {
        p.set(x, y, c, p.attr(x, y));
        if (++x == page::cols) {
            x = 0;
            ++y;
        }
    }
}

inline view welcome() {
    view v;
    window(v.p, 26, 7, 49, 12, 0x4E, " Добро пожаловать ", 29);
    v.p.text(27, 8, "     Gub's Count", 0x4E);
    v.p.text(27, 9, "     Версия 1.3 ", 0x4E);
    v.p.text(27, 10, "-- Thanx for using --", 0x4E);
    return v;
}

inline view main_window() {
    view v;
    window(v.p, 15, 7, 60, 15, 0x1A, " Gub's count ", 32);
    return v;
}

// The name field with what it shows; the cursor after the last shown cell.
inline view name_screen(const std::string& shown) {
    view v = main_window();
    window(v.p, 22, 10, 52, 12, 0x0E, " Введите имя файла ", 29);
    v.p.fill(31, 11, 42, 11, " ", 0x4F);
    v.p.text(31, 11, shown, 0x4F);
    return v.cursor(31 + length(shown), 11);
}

// The banner and the digits typed so far in the entry strip.
inline view banner_screen(const std::string& digits) {
    view v = main_window();
    v.p.fill(18, 13, 57, 13, " ", 0x0C);
    for (int i = 0; i < 4; ++i) v.p.text(kBannerCol[i], 8 + i, kBanner[i], 0x1A);
    v.p.text(18, 13, digits, 0x0C);
    return v.cursor(18 + length(digits), 13);
}

inline view note_screen(const std::string& digits) {
    view v = banner_screen(digits);
    window(v.p, 16, 10, 59, 12, 0x0E, "", 0);
    v.p.text(17, 11, first_chars(kNote, 41), 0x0E);
    return v.hidden();
}

inline view progress_screen(const std::string& digits, int blocks) {
    view v = note_screen(digits);
    window(v.p, 16, 9, 59, 11, 0x4F, " Процесс ", 34);
    for (int i = 0; i < blocks; ++i) v.p.set(17 + i, 10, "▓", 0x4F);
    return v;
}

// The repeat menu over the progress window, item `lit` highlighted.
inline view menu_screen(const std::string& digits, int blocks, int lit) {
    view v = progress_screen(digits, blocks);
    window(v.p, 26, 9, 49, 12, 0x30, " Посчитать еще раз? ", 28);
    v.p.text(27, 10, "          ДА          ", lit == 0 ? 0x16 : 0x30);
    v.p.text(27, 11, "          НЕТ         ", lit == 1 ? 0x16 : 0x30);
    return v;
}

inline view farewell() {
    view v;
    v.p = page(" ", 0x07);
    window(v.p, 20, 7, 50, 15, 0x42, "", 0);
    v.p.text(29, 9, "До свидания!", 0x42);
    v.p.text(29, 11, "Работа окончена", 0x42);
    v.p.text(21, 12, "   Gub's Count, версия 1.3", 0x4F);
    v.p.text(21, 13, "    -- Thanx for using --", 0x4E);
    return v;
}

inline view empty_grey() {
    view v;
    v.p = page(" ", 0x07);
    return v;
}

inline bool matches(const view& v, const screen& s) {
    return v.p.compare(s).empty() && s.cursor_visible == v.visible &&
           (!v.visible || (s.cursor_x == v.cx && s.cursor_y == v.cy));
}

inline std::string cursor_of(const screen& s) {
    return "cursor " + std::to_string(s.cursor_x) + "," + std::to_string(s.cursor_y) +
           (s.cursor_visible ? " visible" : " hidden");
}

// ---- Count files as they should be ------------------------------------------

inline const std::string kHeader = "File was created by ~Gub's Count~\r\n";
inline const std::string kGrunt = "\x83\x9B ";  // "ГЫ " in code page 866

inline void append_group(std::string& out, int j) {
    out += std::to_string(j) + "\r\n";
    for (int m = 0; m < j; ++m) {
        if (m > 0 && m % 26 == 0) out += "\r\n";
        out += kGrunt;
    }
    out += "\r\n";
}

inline std::string count_bytes(int n) {
    std::string out = kHeader;
    for (int j = 1; j <= n; ++j) append_group(out, j);
    return out;
}

inline std::string file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// ---- The program in its own working directory ----------------------------------

// A fresh directory, removed with everything in it at the end.
class temp_dir {
public:
    temp_dir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/gub-e2erun-XXXXXX";
        if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
        path_ = t;
    }
    ~temp_dir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline options in_dir(options o, const std::string& dir) {
    if (o.workdir.empty()) o.workdir = dir;
    return o;
}

// gub_isp run in tmux in a working directory of its own (or in o.workdir).
class program {
    temp_dir work_;  // declared first, so removed after the tmux server has gone
    std::string dir_;

public:
    session s;

    explicit program(options o = {})
        : dir_(in_dir(o, work_.path()).workdir), s(session::quote(kProgram), in_dir(std::move(o), work_.path())) {}

    std::string file(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& dir() const { return dir_; }
    // The names in the working directory.
    std::set<std::string> names() const {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(dir_)) n.insert(e.path().filename().string());
        return n;
    }

    // Waits until the terminal shows v, cursor included.
    bool shows(const view& v, const std::string& what, duration deadline = 10s) const {
        screen sc;
        if (s.wait_for([&](const screen& x) { return matches(v, x); }, deadline, &sc)) return true;
        ADD_FAILURE() << "not shown: " << what << "\n"
                      << v.p.compare(sc) << cursor_of(sc) << ", expected "
                      << (v.visible ? std::to_string(v.cx) + "," + std::to_string(v.cy) + " visible" : "hidden")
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

// The row of the "[exit N]" line the harness prints after the program, or -1.
inline int exit_line(const screen& s) {
    for (int y = s.rows - 1; y >= 0; --y)
        if (s.text(y).rfind("[exit ", 0) == 0) return y;
    return -1;
}

// After the program: the terminal's modes as before, the cursor visible,
// auto-wrap on, and the last picture kept just above the harness's line.
inline void expect_terminal_restored(const session& s, const view& last) {
    EXPECT_EQ(s.stty_after(), s.stty_before()) << "the terminal modes were not restored";
    screen now = s.settle();
    EXPECT_TRUE(now.cursor_visible) << "the cursor is hidden after the program";
    EXPECT_EQ(s.format("#{wrap_flag}"), "1") << "auto-wrap is off after the program";
    screen all = s.capture(true);
    int m = exit_line(all);
    ASSERT_GE(m, page::rows) << all.dump();
    EXPECT_EQ(last.p.compare(all, m - page::rows), "") << "the last picture\n" << all.dump();
}

// ---- Large count files ----------------------------------------------------------

// Compares a file with count_bytes(n) without holding either in memory.
// Returns "" when equal, else where they part. With prefix set, the file may
// also end anywhere before the end of the count: only what it holds is
// compared.
inline std::string compare_with_count(const std::string& path, int n, bool prefix = false) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "cannot open " + path;
    std::string want = kHeader, got;
    std::uint64_t offset = 0;
    bool ended = false;  // the file ended early, as a prefix may
    auto check = [&](bool last) -> std::string {
        got.resize(want.size());
        f.read(got.data(), static_cast<std::streamsize>(want.size()));
        auto read = static_cast<std::size_t>(f.gcount());
        if (read != want.size()) {
            if (!prefix)
                return "the file ends early, before byte " + std::to_string(offset + read);
            got.resize(read);
            want.resize(read);
            ended = true;
        }
        if (got != want) {
            std::size_t i = 0;
            while (got[i] == want[i]) ++i;
            return "the files part at byte " + std::to_string(offset + i);
        }
        offset += want.size();
        want.clear();
        if (last && !ended && f.peek() != std::char_traits<char>::eof())
            return "the file goes on after byte " + std::to_string(offset);
        return "";
    };
    for (int j = 1; j <= n && !ended; ++j) {
        append_group(want, j);
        if (want.size() >= (8u << 20))
            if (auto e = check(false); !e.empty()) return e;
    }
    return ended ? "" : check(true);
}

// The blocks standing in the progress bar.
inline int blocks_in_bar(const screen& s) {
    int n = 0;
    for (int x = 17; x <= 58; ++x) n += s.at(x, 10).ch == "▓";
    return n;
}

}  // namespace e2e::dialogue
