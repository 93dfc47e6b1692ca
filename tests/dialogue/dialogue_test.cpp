// SPDX-License-Identifier: MIT
// The program's dialogue from the welcome to the farewell, screen by screen,
// and the count files it leaves.
#include "tests/dialogue/dialog_fixture.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "console/keys.h"
#include "program/count_file.h"
#include "program/gub_isp.h"

// Refuses the count stream's room for its batches while set: the stream then
// hands every write to the file at once, so that a file can look at the bar
// whenever the writer gives it bytes. The room is the only request larger
// than the save area of a whole page (80 x 25 cells of two bytes).
namespace {
bool g_refuse_batch_room = false;
}  // namespace

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (g_refuse_batch_room && n > 80 * 25 * 2) return nullptr;
    try {
        return ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using dlg::count_bytes;
using dlg::file_bytes;
using dlg::picture;
using dlg::same_screen;
using dlg::watch_backend;

// The screens as they should look (tests/support/screens.h).
using screens::banner;
using screens::cleared;
using screens::farewell;
using screens::menu;
using screens::name_field;
using screens::progress;
using screens::size_note;
using screens::welcome;

// ---- Key scripts -------------------------------------------------------------

// Where the screens of one run stand among the waits of the script.
struct run_marks {
    std::size_t name_empty, name_typed, banner, digits, size_note, menu;
};

// Adds the keys of a run up to the repeat menu: the name and Enter, the
// digits and Enter, a key for the size note.
run_marks add_run(watch_backend& b, const char* name, const char* digits) {
    run_marks m{};
    m.name_empty = b.at();
    b.type(name);
    m.name_typed = b.at();
    b.enter();
    m.banner = b.at();
    b.type(digits);
    m.digits = b.at();
    b.enter();
    m.size_note = b.at();
    b.key(key::for_char('k'));
    m.menu = b.at();
    return m;
}

// The welcome key, with two more typed ahead that the wait discards too.
void add_welcome(watch_backend& b) {
    b.type_ahead({key::for_char('q'), key::for_char('w'), key::for_char('e')});
}

void answer_no(watch_backend& b) { b.key(key::down).enter(); }

class Dialog : public dlg::in_scratch_dir {};

// ---- A whole run --------------------------------------------------------------

TEST_F(Dialog, RunOfFiveShowsEveryScreenAndWritesTheFile) {
    watch_backend b;
    add_welcome(b);
    run_marks m = add_run(b, "a.txt", "5");
    answer_no(b);
    b.catch_when(31, 10, 0xB2, 0x4F);  // the 15th and last block of the bar
    con_run_result r = con_test_run(b, gub_isp);

    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(b.waits.size(), m.menu + 2);
    EXPECT_TRUE(same_screen(b.waits[0], welcome()));
    // The keys typed ahead at the welcome are gone: the field starts empty.
    const std::string name = "a.txt";
    for (std::size_t i = 0; i <= name.size(); ++i) {
        SCOPED_TRACE("name typed: " + name.substr(0, i));
        EXPECT_TRUE(same_screen(b.waits[m.name_empty + i], name_field(name.substr(0, i))));
    }
    EXPECT_TRUE(same_screen(b.waits[m.banner], banner("")));
    EXPECT_TRUE(same_screen(b.waits[m.digits], banner("5")));
    EXPECT_TRUE(same_screen(b.waits[m.size_note], size_note("5")));
    ASSERT_TRUE(b.caught.has_value());
    EXPECT_TRUE(same_screen(*b.caught, progress("5", 15)));
    EXPECT_TRUE(same_screen(b.waits[m.menu], menu("5", 15, 0)));
    EXPECT_TRUE(same_screen(b.waits[m.menu + 1], menu("5", 15, 1)));
    EXPECT_TRUE(same_screen(con_snap(), farewell()));

    EXPECT_EQ(file_bytes("a.txt"), std::string("File was created by ~Gub's Count~\r\n"
                                               "1\r\nГЫ \r\n"
                                               "2\r\nГЫ ГЫ \r\n"
                                               "3\r\nГЫ ГЫ ГЫ \r\n"
                                               "4\r\nГЫ ГЫ ГЫ ГЫ \r\n"
                                               "5\r\nГЫ ГЫ ГЫ ГЫ ГЫ \r\n"_866));
    EXPECT_EQ(entries(), std::vector<std::string>{"a.txt"});
}

TEST_F(Dialog, EachRunStartsOnAFreshMainWindow) {
    struct two_runs {
        const char* what;
        const char* first;
        const char* first_digits;
        const char* second;
        const char* second_digits;
        int second_blocks;
        std::vector<std::pair<std::string, std::string>> files;
    };
    // clang-format off
    const two_runs cases[] = {
        {"two names", "a.txt", "5", "b.txt", "2", 3, {{"a.txt", count_bytes(5)}, {"b.txt", count_bytes(2)}}},
        {"the same name", "a.txt", "5", "a.txt", "2", 3, {{"a.txt", count_bytes(2)}}},
        // N = 100 ends 10 grunts past its last block point. Counting on from
        // there, N = 9 (q = 1) would meet no block point, and N = 5 (a block
        // a grunt) would start with 10 blocks too many.
        {"N = 9 after a run that ends between block points", "a.txt", "100", "b.txt", "9", 42,
         {{"a.txt", count_bytes(100)}, {"b.txt", count_bytes(9)}}},
        {"N = 5 after a run that ends between block points", "a.txt", "100", "b.txt", "5", 15,
         {{"a.txt", count_bytes(100)}, {"b.txt", count_bytes(5)}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        watch_backend b;
        add_welcome(b);
        add_run(b, c.first, c.first_digits);
        b.enter();  // "ДА"
        run_marks m = add_run(b, c.second, c.second_digits);
        answer_no(b);
        // The cell after the second run's last block, most of it hidden by
        // the menu later: no block may land there in that run.
        if (c.second_blocks < 42) b.catch_when(17 + c.second_blocks, 10, 0xB2, 0x4F, m.size_note);
        con_run_result r = con_test_run(b, gub_isp);

        EXPECT_FALSE(r.exited);
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(b.waits.size(), m.menu + 2);
        // Nothing of the first run shows through: an empty main window under
        // the field, the same banner, a bar that starts empty.
        EXPECT_TRUE(same_screen(b.waits[m.name_empty], name_field("")));
        EXPECT_TRUE(same_screen(b.waits[m.name_typed], name_field(c.second)));
        EXPECT_TRUE(same_screen(b.waits[m.banner], banner("")));
        EXPECT_TRUE(same_screen(b.waits[m.size_note], size_note(c.second_digits)));
        EXPECT_TRUE(same_screen(b.waits[m.menu], menu(c.second_digits, c.second_blocks, 0)));
        EXPECT_FALSE(b.caught) << "more blocks than " << c.second_blocks << " in the second run";
        EXPECT_TRUE(same_screen(con_snap(), farewell()));

        std::vector<std::string> names;
        for (const auto& [file, bytes] : c.files) {
            names.push_back(file);
            EXPECT_EQ(file_bytes(file), bytes) << file;
        }
        EXPECT_EQ(entries(), names);
        for (const auto& f : names) std::remove(f.c_str());
    }
}

// ---- The progress bar while the file is written ------------------------------

// A count file that keeps nothing and, each time it is handed bytes, notes
// how many grunts it had been given before them and how many blocks the bar
// shows: the blocks drawn in order from its first cell, nothing after them
// (-1 when the bar shows anything else).
class bar_watching_file final : public con_file {
public:
    struct point {
        std::int64_t grunts;
        int blocks;
    };
    explicit bar_watching_file(std::vector<point>& points) : points_(points) {}

    bool write(std::span<const con_piece> pieces, std::size_t) override {
        points_.push_back({grunts_, blocks_shown()});
        for (const con_piece& p : pieces)
            grunts_ += std::count(p.data, p.data + p.size, static_cast<char>(0x9B));  // Ы, once a grunt
        return true;
    }
    bool close() override { return true; }

private:
    static int blocks_shown() {
        con_snapshot s = con_snap();
        int n = 0;
        while (n < 42 && s.ch(17 + n, 10) == 0xB2 && s.attr(17 + n, 10) == 0x4F) ++n;
        for (int x = 17 + n; x <= 58; ++x)
            if (s.ch(x, 10) != ' ' || s.attr(x, 10) != 0x4F) return -1;
        return n;
    }

    std::vector<point>& points_;
    std::int64_t grunts_ = 0;
};

// Wherever the writer hands the file bytes, the bar shows one block for each
// q grunts handed before (q = N (N + 1) / 2 / 42), 42 at most: one block
// short from grunt 41 q on, full from grunt 42 q. The bar is the program's
// own, its width taken from the windows of the run.
TEST_F(Dialog, BarShowsABlockForEveryQGruntsWritten) {
    for (int n : {9, 100, 1000}) {
        SCOPED_TRACE("N = " + std::to_string(n));
        const std::int64_t q = std::int64_t{n} * (n + 1) / 2 / 42;
        watch_backend b;
        add_welcome(b);
        run_marks m = add_run(b, "bar", std::to_string(n).c_str());
        answer_no(b);
        std::vector<bar_watching_file::point> points;
        b.files = [&](const std::string&) { return con_file_ptr(new bar_watching_file(points)); };
        g_refuse_batch_room = true;
        con_run_result r = con_test_run(b, gub_isp);
        g_refuse_batch_room = false;

        EXPECT_FALSE(r.exited);
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(b.waits.size(), m.menu + 2);
        ASSERT_GT(points.size(), 2u * static_cast<std::size_t>(n)) << "the file was not handed each piece";
        bool one_short = false;
        for (const auto& p : points) {
            int want = static_cast<int>(std::min<std::int64_t>(42, p.grunts / q));
            if (p.blocks != want) {
                ADD_FAILURE() << p.blocks << " blocks after " << p.grunts << " grunts, not " << want;
                break;
            }
            one_short |= p.grunts >= 41 * q && p.grunts < 42 * q;
        }
        // The points come close to 42 q where the groups allow it (N = 9: at
        // grunt 36, then 45).
        EXPECT_TRUE(one_short || n == 9) << "no point between grunt 41 q and 42 q";
        EXPECT_EQ(points.back().grunts, std::int64_t{n} * (n + 1) / 2 - (n % 26 ? n % 26 : 26));
        // Full after the last grunt, with the menu over it.
        EXPECT_TRUE(same_screen(b.waits[m.menu], menu(std::to_string(n), 42, 0)));
    }
}

TEST_F(Dialog, MenuKeys) {
    struct menu_case {
        const char* what;
        std::vector<std::uint16_t> keys;
        std::vector<int> highlighted;  // the item lit at each wait in the menu
    };
    const menu_case cases[] = {
        {"Ctrl+A ends like the second item", {key::ctrl_a}, {0}},
        {"Esc does nothing", {key::esc, key::down, key::enter}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        watch_backend b;
        add_welcome(b);
        run_marks m = add_run(b, "a.txt", "5");
        for (auto k : c.keys) b.key(k);
        con_run_result r = con_test_run(b, gub_isp);

        EXPECT_FALSE(r.exited);
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(b.waits.size(), m.menu + c.highlighted.size());
        for (std::size_t i = 0; i < c.highlighted.size(); ++i)
            EXPECT_TRUE(same_screen(b.waits[m.menu + i], menu("5", 15, c.highlighted[i]))) << "wait " << i;
        EXPECT_TRUE(same_screen(con_snap(), farewell()));
        EXPECT_EQ(file_bytes("a.txt"), count_bytes(5));  // closed at the farewell
    }
}

// ---- Failures -------------------------------------------------------------------

#ifdef _WIN32
// The read-only attribute refuses writing to every user on Windows; Wine run
// by root does not refuse it, since root may write the file on the host.
struct as_ordinary_user {
    bool ok() const { return true; }
    static bool can_refuse() {
        std::ofstream("probe.txt") << "x";
        std::filesystem::permissions("probe.txt", std::filesystem::perms::owner_read);
        HANDLE h = CreateFileW(L"probe.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        std::filesystem::permissions("probe.txt", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove("probe.txt");
        return h == INVALID_HANDLE_VALUE;
    }
};
#else
// Opening a read-only file for writing fails only for an ordinary user, so
// under root the program runs with the ids of nobody for the time being.
struct as_ordinary_user {
    bool switched = false;
    as_ordinary_user() {
        if (::geteuid() == 0) switched = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    ~as_ordinary_user() {
        if (switched && ::seteuid(0) == 0) (void)!::setegid(0);
    }
    bool ok() const { return ::geteuid() != 0; }
    static bool can_refuse() { return true; }
};
#endif

TEST_F(Dialog, FileThatCannotBeCreatedEndsTheProgram) {
    struct create_case {
        const char* what;
        const char* name;
        bool later_run;  // a first run with N = 1 comes before
        bool ordinary_user;
    };
    // "held.txt" is held open by another count file.
    const create_case cases[] = {
        {"empty name", "", false, false},
        {"a directory", "dir", false, false},
        {"a read-only file", "ro.txt", false, true},
        {"empty name in a later run", "", true, false},
        {"Ctrl+C in the name", "x\x03y", false, false},
        {"Tab, Esc and Ctrl+Z in the name", "a\tb\x1b\x1a", false, false},
        {"a control character in a later run", "\x1c", true, false},
        {"a file another program writes", "held.txt", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ordinary_user && !as_ordinary_user::can_refuse()) {
            std::printf("[   NOTE   ] %s: left out, this system opens read-only files for writing\n", c.what);
            continue;
        }
        std::filesystem::create_directory("dir");
        std::ofstream("held.txt") << "old";
        count_stream other;
        ASSERT_EQ(other.attach(con_platform_open_file("held.txt")), 0);
        ASSERT_EQ(other.write("held", 4), 0);
        ASSERT_EQ(other.flush(), 0);
        std::ofstream("ro.txt") << "old";
        std::filesystem::permissions("ro.txt", std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        watch_backend b;
        add_welcome(b);
        if (c.later_run) {
            add_run(b, "a.txt", "1");
            b.enter();
        }
        b.type(c.name);
        b.enter();
        std::size_t message = b.at();
        b.key(key::for_char('k'));
        std::vector<std::string> before = entries();  // and the first run's file
        if (c.later_run) before.insert(before.begin(), "a.txt");
        con_run_result r;
        if (c.ordinary_user) {
            as_ordinary_user user;
            ASSERT_TRUE(user.ok()) << "cannot leave root for the read-only case";
            r = con_test_run(b, gub_isp);
        } else {
            r = con_test_run(b, gub_isp);
        }

        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        ASSERT_EQ(b.waits.size(), message + 1);
        // The message stands at the console cursor: the top-left corner in the
        // first run, where the size note left it in later ones.
        picture shown = name_field(c.name).cursor(c.later_run ? 41 : 0, c.later_run ? 11 : 0, false);
        EXPECT_TRUE(same_screen(b.waits[message], shown.print(screens::kCreateError)));
        EXPECT_TRUE(same_screen(con_snap(), cleared()));
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(file_bytes("ro.txt"), "old");
        EXPECT_EQ(file_bytes("held.txt"), "held");
        if (c.later_run) {
            EXPECT_EQ(file_bytes("a.txt"), count_bytes(1));
        }
        // Writable again first: Windows deletes no read-only file.
        std::filesystem::permissions("ro.txt", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove("ro.txt");
        std::filesystem::remove("a.txt");
    }
}

// A key without a character stores 00h and its scan code's letter, and the
// field shows both: "notes", Left, "2.txt" shows "notes K2.txt", while the
// string ends at the 00h. Such a name is refused whole, so that no file is
// opened under a name the field does not show (here "notes" or "ab", which
// exist and keep their bytes).
TEST_F(Dialog, NameCutShortByAKeyWithoutACharacterIsRefused) {
    using namespace std::string_literals;
    struct cut_case {
        const char* what;
        std::string before, after;  // typed around the key
        std::uint16_t key;
        std::string shown;  // the field's cells
        bool later_run;
    };
    const cut_case cases[] = {
        {"Left", "notes", "2.txt", key::left, "notes\0K2.txt"s, false},
        {"F1", "notes", "", key::f(1), "notes\0;"s, false},
        {"Alt+X", "notes", "y", key::alt('x'), "notes\0-y"s, false},
        {"Delete", "notes", "", key::del, "notes\0S"s, false},
        {"Home", "notes", "", key::home, "notes\0G"s, false},
        {"Ctrl+Space", "ab", "cd", key::word(0x03, 0), "ab\0\3cd"s, false},
        {"Left in a later run", "notes", "2.txt", key::left, "notes\0K2.txt"s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream("notes") << "data";
        std::ofstream("ab") << "data";
        watch_backend b;
        add_welcome(b);
        if (c.later_run) {
            add_run(b, "a.txt", "1");
            b.enter();
        }
        b.type(c.before.c_str()).key(c.key).type(c.after.c_str());
        std::size_t typed = b.at();
        b.enter();
        std::size_t message = b.at();
        b.key(key::for_char('k'));
        std::vector<std::string> before = entries();
        if (c.later_run) before.insert(before.begin(), "a.txt");
        con_run_result r = con_test_run(b, gub_isp);

        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        ASSERT_EQ(b.waits.size(), message + 1);
        picture field = name_field("");
        field.text(31, 11, c.shown, 0x4F).cursor(31 + static_cast<int>(c.shown.size()), 11, true);
        EXPECT_TRUE(same_screen(b.waits[typed], field));
        picture shown = field.cursor(c.later_run ? 41 : 0, c.later_run ? 11 : 0, false);
        EXPECT_TRUE(same_screen(b.waits[message], shown.print(screens::kCreateError)));
        EXPECT_TRUE(same_screen(con_snap(), cleared()));
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(file_bytes("notes"), "data");
        EXPECT_EQ(file_bytes("ab"), "data");
        std::filesystem::remove("a.txt");
    }
}

// Where no 00h stays in the name the field shows, the name is taken: a key
// without a character taken back with Backspace, or one pressed after the
// twelfth character (stored past the field, unseen, and replaced by the
// terminator).
TEST_F(Dialog, KeyWithoutACharacterThatLeavesNoTraceInTheName) {
    struct kept_case {
        const char* what;
        std::vector<std::uint16_t> keys;
        const char* name;
    };
    const auto k = [](char ch) { return key::for_char(static_cast<std::uint8_t>(ch)); };
    const kept_case cases[] = {
        {"taken back", {k('a'), k('b'), key::left, key::backspace, key::backspace}, "ab"},
        {"past the twelfth",
         {k('a'), k('b'), k('c'), k('d'), k('e'), k('f'), k('g'), k('h'), k('i'), k('j'), k('k'), k('l'),
          key::left},
         "abcdefghijkl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        watch_backend b;
        add_welcome(b);
        for (std::uint16_t w : c.keys) b.key(w);
        std::size_t typed = b.at();
        b.enter().type("1").enter().key(key::for_char('k'));
        answer_no(b);
        con_run_result r = con_test_run(b, gub_isp);

        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(same_screen(b.waits[typed], name_field(c.name)));
        EXPECT_EQ(file_bytes(c.name), count_bytes(1));
        EXPECT_EQ(entries(), std::vector<std::string>{c.name});
        std::filesystem::remove(c.name);
    }
}

TEST_F(Dialog, ZeroCountEndsWithErrorAndLeavesTheFileEmpty) {
    watch_backend b;
    add_welcome(b);
    b.type("z.txt").enter().type("0").enter();
    con_run_result r = con_test_run(b, gub_isp);

    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(b.batches_left(), 0u);
    EXPECT_TRUE(same_screen(con_snap(), banner("0ERROR")));
    EXPECT_EQ(file_bytes("z.txt"), "");
}

TEST_F(Dialog, NegativeCountWritesTheHeaderAlone) {
    watch_backend b;
    add_welcome(b);
    run_marks m = add_run(b, "m.txt", "32768");
    answer_no(b);
    con_run_result r = con_test_run(b, gub_isp);

    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(b.waits.size(), m.menu + 2);
    EXPECT_TRUE(same_screen(b.waits[m.menu], menu("32768", 0, 0)));
    EXPECT_EQ(file_bytes("m.txt"), "File was created by ~Gub's Count~\r\n");
}

TEST_F(Dialog, WriteFailureEndsTheProgram) {
    watch_backend b;
    add_welcome(b);
    add_run(b, "/dev/full", "5");
    std::size_t message = b.at();  // after the size note, where the menu would come
    b.key(key::for_char('k'));
    con_run_result r = con_test_run(b, gub_isp);

    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(b.waits.size(), message + 1);
    EXPECT_TRUE(same_screen(b.waits[message], progress("5", 15).print(screens::kWriteError)));
    EXPECT_TRUE(same_screen(con_snap(), cleared()));
}

// A count file that takes every write and fails only at its close, as a full
// quota or a network file system may report the error.
class failing_close_file final : public con_file {
public:
    bool write(std::span<const con_piece>, std::size_t) override { return true; }
    bool close() override { return false; }
};

TEST_F(Dialog, FailedCloseEndsTheProgramLikeAFailedWrite) {
    // The file is closed at the farewell, or before the name of the next count.
    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "counting again" : "at the farewell");
        watch_backend b;
        add_welcome(b);
        add_run(b, "c.txt", "5");
        if (again) b.enter();
        else answer_no(b);
        std::size_t message = b.at();
        b.key(key::for_char('k'));
        b.files = [&](const std::string&) { return con_file_ptr(new failing_close_file); };
        con_run_result r = con_test_run(b, gub_isp);

        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        ASSERT_EQ(b.waits.size(), message + 1);
        std::string shown;
        for (int y = 0; y < CON_ROWS; ++y) shown += b.waits[message].row(y);
        EXPECT_NE(shown.find(screens::kWriteError), std::string::npos) << shown;
        EXPECT_TRUE(same_screen(con_snap(), cleared()));
    }
}

TEST_F(Dialog, CyrillicNameIsCreatedInUtf8) {
    watch_backend b;
    add_welcome(b);
    run_marks m = add_run(b, "счёт.txt"_866, "1");
    answer_no(b);
    con_run_result r = con_test_run(b, gub_isp);

    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(b.waits.size(), m.menu + 2);
    EXPECT_TRUE(same_screen(b.waits[m.name_typed], name_field("счёт.txt")));
    EXPECT_EQ(file_bytes("счёт.txt"), count_bytes(1));
    EXPECT_EQ(entries(), std::vector<std::string>{"счёт.txt"});
}

}  // namespace
