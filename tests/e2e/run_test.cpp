// Whole dialogues of the built gub_isp on a real terminal (tmux): the name
// field, the repeat menu, complete count runs and their failure paths, each
// screen compared cell by cell, and the count files they leave.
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

namespace {

using namespace e2e;
namespace fs = std::filesystem;
using clk = std::chrono::steady_clock;

const std::string kProgram = GUB_ISP_PATH;

#define SKIP_WITHOUT_TMUX() \
    if (!session::available()) GTEST_SKIP() << "tmux is not installed"

// ---- Texts ----------------------------------------------------------------

const std::string kNote = "Примерный объем файла - (В будущей разработке)";
const std::string kCreateError = "Ошибка создания файла! Нажмите что-нибудь!";
const std::string kWriteError = "Ошибка записи файла! Нажмите что-нибудь!";
const std::string kBanner[4] = {
    "Программа пишет в файл числа от 1",
    "до N, после",
    "числа j ставит j ГЫ.",
    "Введите N (от 1 до 32767) и Enter:",
};
const int kBannerCol[4] = {22, 33, 28, 21};

// The characters of a UTF-8 string, one string each.
std::vector<std::string> chars(const std::string& s) {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        v.push_back(s.substr(i, len));
        i += len;
    }
    return v;
}

int length(const std::string& s) { return static_cast<int>(chars(s).size()); }

std::string first_chars(const std::string& s, int n) {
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

void window(page& p, int x1, int y1, int x2, int y2, int attr, const std::string& title, int title_col) {
    p.fill(x1, y1, x2, y2, " ", attr);
    p.frame(x1, y1, x2, y2, attr);
    if (!title.empty()) p.text(title_col, y1, title, attr);
}

// Text written to standard output at the console cursor: every character
// keeps the colour of its cell, and the text runs on into the next row.
void console_text(page& p, int x, int y, const std::string& s) {
    for (const auto& c : chars(s)) {
        p.set(x, y, c, p.attr(x, y));
        if (++x == page::cols) {
            x = 0;
            ++y;
        }
    }
}

view welcome() {
    view v;
    window(v.p, 26, 7, 49, 12, 0x4E, " Добро пожаловать ", 29);
    v.p.text(27, 8, "     Gub's Count", 0x4E);
    v.p.text(27, 9, "     Версия 1.3 ", 0x4E);
    v.p.text(27, 10, "-- Thanx for using --", 0x4E);
    return v;
}

view main_window() {
    view v;
    window(v.p, 15, 7, 60, 15, 0x1A, " Gub's count ", 32);
    return v;
}

// The name field with what it shows; the cursor after the last shown cell.
view name_screen(const std::string& shown) {
    view v = main_window();
    window(v.p, 22, 10, 52, 12, 0x0E, " Введите имя файла ", 29);
    v.p.fill(31, 11, 42, 11, " ", 0x4F);
    v.p.text(31, 11, shown, 0x4F);
    return v.cursor(31 + length(shown), 11);
}

// The banner and the digits typed so far in the entry strip.
view banner_screen(const std::string& digits) {
    view v = main_window();
    v.p.fill(18, 13, 57, 13, " ", 0x0C);
    for (int i = 0; i < 4; ++i) v.p.text(kBannerCol[i], 8 + i, kBanner[i], 0x1A);
    v.p.text(18, 13, digits, 0x0C);
    return v.cursor(18 + length(digits), 13);
}

view note_screen(const std::string& digits) {
    view v = banner_screen(digits);
    window(v.p, 16, 10, 59, 12, 0x0E, "", 0);
    v.p.text(17, 11, first_chars(kNote, 41), 0x0E);
    return v.hidden();
}

view progress_screen(const std::string& digits, int blocks) {
    view v = note_screen(digits);
    window(v.p, 16, 9, 59, 11, 0x4F, " Процесс ", 34);
    for (int i = 0; i < blocks; ++i) v.p.set(17 + i, 10, "▓", 0x4F);
    return v;
}

// The repeat menu over the progress window, item `lit` highlighted.
view menu_screen(const std::string& digits, int blocks, int lit) {
    view v = progress_screen(digits, blocks);
    window(v.p, 26, 9, 49, 12, 0x30, " Посчитать еще раз? ", 28);
    v.p.text(27, 10, "          ДА          ", lit == 0 ? 0x16 : 0x30);
    v.p.text(27, 11, "          НЕТ         ", lit == 1 ? 0x16 : 0x30);
    return v;
}

view farewell() {
    view v;
    v.p = page(" ", 0x07);
    window(v.p, 20, 7, 50, 15, 0x42, "", 0);
    v.p.text(29, 9, "До свидания!", 0x42);
    v.p.text(29, 11, "Работа окончена", 0x42);
    v.p.text(21, 12, "   Gub's Count, версия 1.3", 0x4F);
    v.p.text(21, 13, "    -- Thanx for using --", 0x4E);
    return v;
}

view empty_grey() {
    view v;
    v.p = page(" ", 0x07);
    return v;
}

bool matches(const view& v, const screen& s) {
    return v.p.compare(s).empty() && s.cursor_visible == v.visible &&
           (!v.visible || (s.cursor_x == v.cx && s.cursor_y == v.cy));
}

std::string cursor_of(const screen& s) {
    return "cursor " + std::to_string(s.cursor_x) + "," + std::to_string(s.cursor_y) +
           (s.cursor_visible ? " visible" : " hidden");
}

// ---- Count files as they should be ------------------------------------------

const std::string kHeader = "File was created by ~Gub's Count~\r\n";
const std::string kGrunt = "\x83\x9B ";  // "ГЫ " in code page 866

void append_group(std::string& out, int j) {
    out += std::to_string(j) + "\r\n";
    for (int m = 0; m < j; ++m) {
        if (m > 0 && m % 26 == 0) out += "\r\n";
        out += kGrunt;
    }
    out += "\r\n";
}

std::string count_bytes(int n) {
    std::string out = kHeader;
    for (int j = 1; j <= n; ++j) append_group(out, j);
    return out;
}

std::string file_bytes(const std::string& path) {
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

options in_dir(const std::string& dir) {
    options o;
    o.workdir = dir;
    return o;
}

// gub_isp run in tmux in a working directory of its own.
class program {
    temp_dir work_;  // declared first, so removed after the tmux server has gone

public:
    session s;

    program() : s(session::quote(kProgram), in_dir(work_.path())) {}

    std::string file(const std::string& name) const { return work_.path() + "/" + name; }
    const std::string& dir() const { return work_.path(); }
    // The names in the working directory.
    std::set<std::string> names() const {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(work_.path())) n.insert(e.path().filename().string());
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
int exit_line(const screen& s) {
    for (int y = s.rows - 1; y >= 0; --y)
        if (s.text(y).rfind("[exit ", 0) == 0) return y;
    return -1;
}

// After the program: the terminal's modes as before, the cursor visible,
// auto-wrap on, and the last picture kept just above the harness's line.
void expect_terminal_restored(const session& s, const view& last) {
    EXPECT_EQ(s.stty_after(), s.stty_before()) << "the terminal modes were not restored";
    screen now = s.settle();
    EXPECT_TRUE(now.cursor_visible) << "the cursor is hidden after the program";
    EXPECT_EQ(s.format("#{wrap_flag}"), "1") << "auto-wrap is off after the program";
    screen all = s.capture(true);
    int m = exit_line(all);
    ASSERT_GE(m, page::rows) << all.dump();
    EXPECT_EQ(last.p.compare(all, m - page::rows), "") << "the last picture\n" << all.dump();
}

// ---- The name field ---------------------------------------------------------

struct field_step {
    const char* what;
    std::vector<std::string> keys;  // key names, sent first
    std::string text;               // then typed as UTF-8
    std::string shown;              // what the field shows afterwards
};

TEST(NameField, BackspaceCyrillicAndTheTwelveCellLimit) {
    SKIP_WITHOUT_TMUX();
    const field_step steps[] = {
        {"Backspace in the empty field does nothing", {"BSpace"}, "ab", "ab"},
        {"Cyrillic letters, one cell each", {}, "Счёт", "abСчёт"},
        {"Backspace blanks the last cells", {"BSpace", "BSpace"}, "", "abСч"},
        {"the next letters go into the blanked cells", {}, "ё.txt", "abСчё.txt"},
        {"letters past the twelfth are not shown", {}, "XYZW", "abСчё.txtXYZ"},
        {"Backspace at the end takes back the twelfth", {"BSpace"}, "", "abСчё.txtXY"},
        {"a Cyrillic letter in the last cell", {}, "Я", "abСчё.txtXYЯ"},
    };
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.shows(name_screen(""), "the empty name field"));
    for (const auto& st : steps) {
        SCOPED_TRACE(st.what);
        if (!st.keys.empty()) p.s.keys(st.keys);
        if (!st.text.empty()) p.s.type(st.text);
        // The field cells in white on red, the cursor after the last shown
        // letter (column 43 once twelve are shown), the rest unchanged.
        ASSERT_TRUE(p.shows(name_screen(st.shown), st.what));
    }
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.shows(banner_screen(""), "the banner after the name"));
    // Created under the same letters in UTF-8, and nothing else.
    EXPECT_EQ(p.names(), std::set<std::string>{"abСчё.txtXYЯ"});
    EXPECT_EQ(fs::file_size(p.file("abСчё.txtXYЯ")), 0u);
}

// ---- The repeat menu ----------------------------------------------------------

struct menu_step {
    const char* what;
    std::vector<std::string> keys;  // key names
    std::string raw;                // or bytes as a terminal sends them
    int lit;                        // the item highlighted afterwards
};

TEST(RepeatMenu, ArrowsAndSpaceWrapAroundEnterPicks) {
    SKIP_WITHOUT_TMUX();
    const menu_step steps[] = {
        {"Down", {"Down"}, "", 1},
        {"Down on the last item wraps to the first", {"Down"}, "", 0},
        {"Up on the first item wraps to the last", {"Up"}, "", 1},
        {"Up", {"Up"}, "", 0},
        {"Space", {"Space"}, "", 1},
        {"Space on the last item wraps to the first", {"Space"}, "", 0},
        {"Down as SS3 B (application cursor keys)", {}, "\x1bOB", 1},
        {"Up as SS3 A", {}, "\x1bOA", 0},
        {"Down as CSI B", {}, "\x1b[B", 1},
        {"a letter and a function key do nothing, then Up", {"q", "F5", "Up"}, "", 0},
        {"Tab does nothing, then Space", {"Tab", "Space"}, "", 1},
    };
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("m.txt"));
    ASSERT_TRUE(p.count("1"));
    ASSERT_TRUE(p.note("1"));
    ASSERT_TRUE(p.shows(menu_screen("1", 1, 0), "the menu, ДА highlighted"));
    for (const auto& st : steps) {
        SCOPED_TRACE(st.what);
        if (!st.keys.empty()) p.s.keys(st.keys);
        if (!st.raw.empty()) p.s.bytes(st.raw);
        ASSERT_TRUE(p.shows(menu_screen("1", 1, st.lit), st.what));
    }
    // Enter on НЕТ ends the program.
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    EXPECT_EQ(file_bytes(p.file("m.txt")), count_bytes(1));
}

// ---- Whole runs ----------------------------------------------------------------

TEST(RunLoop, FiveEveryScreenThenNo) {
    SKIP_WITHOUT_TMUX();
    program p;
    ASSERT_TRUE(p.shows(welcome(), "the welcome"));
    p.s.keys({"x"});
    ASSERT_TRUE(p.shows(name_screen(""), "the empty name field"));
    p.s.type("five.txt");
    ASSERT_TRUE(p.shows(name_screen("five.txt"), "the name"));
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.shows(banner_screen(""), "the banner"));
    p.s.keys({"5"});
    ASSERT_TRUE(p.shows(banner_screen("5"), "the banner and the digit"));
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.shows(note_screen("5"), "the size note"));
    p.s.keys({"x"});
    // The bar of 15 blocks is under the menu from column 26 on.
    ASSERT_TRUE(p.shows(menu_screen("5", 15, 0), "the menu over the progress window"));
    p.s.keys({"Down"});
    ASSERT_TRUE(p.shows(menu_screen("5", 15, 1), "НЕТ highlighted"));
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    std::string want = count_bytes(5);
    ASSERT_EQ(want.size(), 35u + 5 * 5 + 3 * 15);
    EXPECT_EQ(file_bytes(p.file("five.txt")), want);
    EXPECT_EQ(p.names(), std::set<std::string>{"five.txt"});
}

TEST(RunLoop, TwoRunsTwoNamesLeaveTwoCompleteFiles) {
    SKIP_WITHOUT_TMUX();
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.run("one.txt", "3", 6, 0));
    // ДА: the main window afresh, as in the first run.
    ASSERT_TRUE(p.run("two.txt", "27", 42, 1));
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    EXPECT_EQ(file_bytes(p.file("one.txt")), count_bytes(3));
    EXPECT_EQ(file_bytes(p.file("two.txt")), count_bytes(27));
}

TEST(RunLoop, TwoRunsSameNameLeaveTheSecondFile) {
    SKIP_WITHOUT_TMUX();
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.run("same.txt", "9", 42, 0));
    ASSERT_TRUE(p.run("same.txt", "2", 3, 1));
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    EXPECT_EQ(file_bytes(p.file("same.txt")), count_bytes(2));
}

TEST(RunLoop, CtrlAInTheMenuEndsLikeNo) {
    SKIP_WITHOUT_TMUX();
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("a.txt"));
    ASSERT_TRUE(p.count("4"));
    ASSERT_TRUE(p.note("4"));
    ASSERT_TRUE(p.shows(menu_screen("4", 10, 0), "the repeat menu"));
    p.s.keys({"C-a"});
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    EXPECT_EQ(file_bytes(p.file("a.txt")), count_bytes(4));
}

TEST(RunLoop, CyrillicFileName) {
    SKIP_WITHOUT_TMUX();
    const std::string name = "Счёт №1 ГЫ";
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.run(name, "2", 3, 1));
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    EXPECT_EQ(p.names(), std::set<std::string>{name});
    EXPECT_EQ(file_bytes(p.file(name)), count_bytes(2));
}

// ---- Failures ------------------------------------------------------------------

struct create_failure {
    const char* label;
    const char* name;    // typed into the name field
    const char* subdir;  // a directory made first, or null
};

class CreateFailure : public ::testing::TestWithParam<create_failure> {};

TEST_P(CreateFailure, MessageKeyGreyScreenStatus1) {
    SKIP_WITHOUT_TMUX();
    const create_failure& c = GetParam();
    program p;
    if (c.subdir) {
        ASSERT_TRUE(fs::create_directory(p.file(c.subdir)));
    }
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name(c.name));
    // At the console cursor, which is still at the top-left in the first run.
    view msg = name_screen(c.name).hidden();
    console_text(msg.p, 0, 0, kCreateError);
    ASSERT_TRUE(p.shows(msg, "the create error"));
    p.s.keys({"x"});
    ASSERT_TRUE(p.ended_with(1));
    expect_terminal_restored(p.s, empty_grey());
    // Nothing was written.
    std::set<std::string> before;
    if (c.subdir) before.insert(c.subdir);
    EXPECT_EQ(p.names(), before);
    if (c.subdir) {
        EXPECT_TRUE(fs::is_empty(p.file(c.subdir)));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, CreateFailure,
                         ::testing::Values(create_failure{"Empty", "", nullptr},
                                           create_failure{"Directory", "sub", "sub"},
                                           create_failure{"DirectoryWithSlash", "sub/", "sub"}),
                         [](const ::testing::TestParamInfo<create_failure>& i) {
                             return std::string(i.param.label);
                         });

TEST(RunLoop, ZeroCountErrorStatus1FileEmpty) {
    SKIP_WITHOUT_TMUX();
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("zero.txt"));
    ASSERT_TRUE(p.count("0"));
    ASSERT_TRUE(p.ended_with(1));
    // "ERROR" after the echoed digit, then at once the end.
    view last = banner_screen("0");
    console_text(last.p, 19, 13, "ERROR");
    expect_terminal_restored(p.s, last);
    ASSERT_TRUE(fs::exists(p.file("zero.txt")));
    EXPECT_EQ(fs::file_size(p.file("zero.txt")), 0u);
}

TEST(RunLoop, FullDeviceWriteErrorStatus1) {
    SKIP_WITHOUT_TMUX();
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("/dev/full"));
    ASSERT_TRUE(p.count("5"));
    ASSERT_TRUE(p.note("5"));
    // The whole bar drawn, then the message at the console cursor (column 42,
    // row 12, 1-based), running on into the next row.
    view msg = progress_screen("5", 15);
    console_text(msg.p, 41, 11, kWriteError);
    ASSERT_TRUE(p.shows(msg, "the write error"));
    p.s.keys({"x"});
    ASSERT_TRUE(p.ended_with(1));
    expect_terminal_restored(p.s, empty_grey());
    EXPECT_TRUE(p.names().empty());
}

// ---- The largest count ---------------------------------------------------------

// Compares a file with count_bytes(n) without holding either in memory.
// Returns "" when equal, else where they part.
std::string compare_with_count(const std::string& path, int n) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "cannot open " + path;
    std::string want = kHeader, got;
    std::uint64_t offset = 0;
    auto check = [&](bool last) -> std::string {
        got.resize(want.size());
        f.read(got.data(), static_cast<std::streamsize>(want.size()));
        if (static_cast<std::size_t>(f.gcount()) != want.size())
            return "the file ends early, before byte " + std::to_string(offset + static_cast<std::uint64_t>(f.gcount()));
        if (got != want) {
            std::size_t i = 0;
            while (got[i] == want[i]) ++i;
            return "the files part at byte " + std::to_string(offset + i);
        }
        offset += want.size();
        want.clear();
        if (last && f.peek() != std::char_traits<char>::eof()) return "the file goes on after byte " + std::to_string(offset);
        return "";
    };
    for (int j = 1; j <= n; ++j) {
        append_group(want, j);
        if (want.size() >= (8u << 20))
            if (auto e = check(false); !e.empty()) return e;
    }
    return check(true);
}

int blocks_in_bar(const screen& s) {
    int n = 0;
    for (int x = 17; x <= 58; ++x) n += s.at(x, 10).ch == "▓";
    return n;
}

TEST(RunLoop, LargestCountBarMovesWhileWriting) {
    SKIP_WITHOUT_TMUX();
    constexpr std::uint64_t kSize = 1'652'109'896;
    program p;
    auto space = fs::space(p.dir());
    if (space.available < (std::uint64_t{4} << 30))
        GTEST_SKIP() << "less than 4 GB free in " << p.dir() << " (" << (space.available >> 20) << " MB)";

    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.name("big.txt"));
    ASSERT_TRUE(p.count("32767"));
    ASSERT_TRUE(p.shows(note_screen("32767"), "the size note"));
    auto t0 = clk::now();
    p.s.keys({"x"});

    // Watch the bar until the menu comes.
    std::vector<int> seen;  // block counts as they were seen, in order
    bool menu = false;
    auto deadline = t0 + 100s;
    clk::time_point t1;
    while (clk::now() < deadline) {
        screen sc = p.s.capture();
        if (sc.text(28, 47, 9) == " Посчитать еще раз? ") {
            t1 = clk::now();
            menu = true;
            break;
        }
        if (sc.text(34, 42, 9) == " Процесс ") {
            int b = blocks_in_bar(sc);
            if (seen.empty() || seen.back() != b) seen.push_back(b);
        }
    }
    ASSERT_TRUE(menu) << "no menu within 100 s\n" << p.s.capture().dump();
    double secs = std::chrono::duration<double>(t1 - t0).count();
    std::printf("[ measure  ] N = 32767: %.2f s from the key after the size note to the menu\n", secs);
    ::testing::Test::RecordProperty("write_seconds", std::to_string(secs));

    std::string trail;
    for (int b : seen) trail += " " + std::to_string(b);
    std::printf("[ measure  ] blocks seen:%s\n", trail.c_str());
    int between = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(i == 0 || seen[i] > seen[i - 1]) << "the bar went back:" << trail;
        between += seen[i] > 0 && seen[i] < 42;
    }
    EXPECT_GE(between, 3) << "the bar was not seen moving:" << trail;

    // The full bar under the menu; НЕТ ends the program.
    ASSERT_TRUE(p.answer("32767", 42, 1));
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    std::string big = p.file("big.txt");
    EXPECT_EQ(fs::file_size(big), kSize);
    EXPECT_EQ(compare_with_count(big, 32767), "");
    fs::remove(big);
}

}  // namespace
