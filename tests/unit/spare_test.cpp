// SPDX-License-Identifier: MIT
// The toolkit's spare routines of my.h and the graphics side they draw on.
#include "tests/unit/toolkit_fixture.h"  // first: it keeps POSIX pause() out of the way of my.h

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "console/dos/font.h"
#include "console/dos/frame_buffer.h"
#include "console/keys.h"
#include "console/testing/test_backend.h"
#include "include/my.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8.h"

namespace fs = std::filesystem;

// Whether clang builds this with AddressSanitizer (gcc says so by __SANITIZE_ADDRESS__).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GUB_CLANG_ASAN 1
#endif
#endif
#ifndef GUB_CLANG_ASAN
// Defined as 0 here so that the #if further down can use it as a plain value, whichever compiler
// builds the test.
#define GUB_CLANG_ASAN 0
#endif

namespace {

// A stream holding exactly these bytes, positioned at the start.
FILE* stream_of(const std::string& bytes) {
    // tmpfile opens for update in binary mode and the file vanishes when the stream is closed, so
    // callers only have to fclose it. A null result is passed on for the caller to check.
    FILE* f = std::tmpfile();
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Going from writing to reading on one stream needs a repositioning call in between; this
        // one also puts the first read at byte 0.
        std::rewind(f);
    }
    return f;
}

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike here; tests that care about the difference ask fs::exists.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is a temporary, closed at the end of the statement,
// so the bytes have left its buffer before the caller goes on.
void write_bytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Bytes that vary without a short period, every value among them.
std::string noise(std::size_t n) {
    std::string s(n, '\0');
    // A fixed start value gives the same bytes on every run, so a failure can be repeated.
    std::uint32_t v = 12345;
    for (auto& c : s) {
        v = v * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly (the lowest one just alternates), so the
        // byte is taken from bits 16 to 23. The multiplication above wraps modulo 2^32, which is
        // well defined for an unsigned type.
        c = static_cast<char>(v >> 16);
    }
    return s;
}

using support::utf8_length;

}  // namespace

// ---- file_gets -------------------------------------------------------------

namespace {

// Reads as many tokens as expected; every buffer is kept until the end so
// that each call can be seen to give a buffer of its own.
void expect_tokens(const std::string& input, const std::vector<std::string>& tokens) {
    FILE* f = stream_of(input);
    ASSERT_NE(f, nullptr);
    std::vector<char*> got;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        char* t = file_gets(f);
        ASSERT_NE(t, nullptr) << "token " << i;
        got.push_back(t);
        EXPECT_EQ(std::string(t), tokens[i]) << "token " << i;
    }
    // A set drops equal pointers, so its size falls below the count of tokens as soon as two calls
    // return the same address. This holds only because nothing is freed before this point: the
    // allocator could otherwise reuse an address legitimately.
    EXPECT_EQ(std::set<char*>(got.begin(), got.end()).size(), got.size()) << "a buffer was handed out twice";
    // Each token belongs to the caller and is released with free.
    for (char* t : got) std::free(t);
    std::fclose(f);
}

}  // namespace

// Space, newline and FFh end a token and are not part of it; so does the end of the stream. In "a
// b" the first space ends "a", the second ends an empty token at once, the end of the stream ends
// "b", and one more call gives "". The empty stream is read twice to show that reading on past the
// end still gives an empty string and not null.
TEST(FileGets, SplitsAtEachDelimiter) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> tokens;
    };
    // clang-format off
    const Case cases[] = {
        {"two words, no line end", "first second", {"first", "second", ""}},
        {"newlines", "one\ntwo\n", {"one", "two", ""}},
        {"two spaces give an empty token", "a  b", {"a", "", "b", ""}},
        {"FFh ends a token and the next follows", "ab\xFF" "cd", {"ab", "cd", ""}},
        {"FFh as the last byte", "ab\xFF", {"ab", ""}},
        {"empty stream", "", {"", ""}},
        {"CR, tab and cp866 letters are token bytes", "a\r\nb\t\x8F\xE0", {"a\r", "b\t\x8F\xE0", ""}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_tokens(c.input, c.tokens);
    }
}

TEST(FileGets, LongTokensLoseNothing) {
    // About each size the buffer takes as it grows, and beyond.
    for (std::size_t len : {179u, 180u, 181u, 359u, 360u, 361u, 720u, 1440u, 5000u}) {
        SCOPED_TRACE(len);
        std::string token(len, ' ');
        // The letters run in a cycle of 26, so one lost or doubled character shifts all that
        // follow and the comparison fails, which a run of equal letters would show only by its
        // length.
        for (std::size_t i = 0; i < len; ++i) token[i] = static_cast<char>('a' + i % 26);
        // The words after the long token show that the reader stopped exactly at its delimiter and
        // took nothing from what follows, even where the buffer had just grown.
        expect_tokens(token + " tail\nnext", {token, "tail", "next", ""});
    }
}

// glibc's checking allocator (libc_malloc_debug.so.0 preloaded, MALLOC_CHECK_=3)
// keeps a guard byte just past the bytes asked for and ends the program when
// it finds it overwritten at free or realloc. The token reader's tests run
// again under it, so that a terminator stored one past the buffer, which the
// ordinary allocator's slack hides, fails them in every build.
TEST(FileGets, TokensStayInsideTheirBuffer) {
    const char* const absent = "glibc's checking allocator (libc_malloc_debug.so.0) is not installed";
    // The variable is set only for the child started below. The child's filter FileGets.* takes in
    // this test as well, so without this branch each child would start another.
    if (std::getenv("GUB_MALLOC_GUARDED")) {
        // The run under the checking allocator: is it in place?
        std::ifstream maps("/proc/self/maps");
        // The dynamic loader only warns about a preload library it cannot find and runs the
        // program all the same, so the memory map is searched for proof that it was loaded.
        // Otherwise a pass would mean nothing.
        std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        if (all.find("libc_malloc_debug") == std::string::npos) GTEST_SKIP() << absent;
        return;
    }
#if defined(__SANITIZE_ADDRESS__) || GUB_CLANG_ASAN
    GTEST_SKIP() << "AddressSanitizer guards the buffers of the tests themselves";
#elif !defined(__GLIBC__)
    GTEST_SKIP() << absent;
#else
    // The link /proc/self/exe is resolved here, in the test program; left in the command it would
    // name the shell or another process. The quotes keep a path with spaces in one piece, and 2>&1
    // brings the allocator's and the loader's messages into the output read below.
    std::string cmd = "GUB_MALLOC_GUARDED=1 LD_PRELOAD=libc_malloc_debug.so.0 MALLOC_CHECK_=3 '" +
                      fs::read_symlink("/proc/self/exe").string() + "' --gtest_filter='FileGets.*' 2>&1";
    FILE* child = popen(cmd.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string out;
    char buf[4096];
    // Reads to the end of the output before pclose waits for the child, which could otherwise
    // block on a full pipe.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, child)) > 0;) out.append(buf, n);
    int status = pclose(child);
    // A skipped test still leaves exit status 0, so the child's skip has to be found in its
    // output, before the status is judged.
    if (out.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << absent;
    // An abort by the allocator arrives either as a death by signal or as a nonzero status from
    // the shell; both fail this condition. The child's output goes into the message, since it
    // names the test that broke.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "under the checking allocator:\n" << out;
#endif
}

// ---- yes_no ----------------------------------------------------------------

TEST(YesNo, IgnoresOtherKeysAndWritesTheAnswer) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> keys;
        // What yes_no returns: 1 for yes, 0 for no.
        int result;
        std::string shown;  // UTF-8
    };
    // clang-format off
    const Case cases[] = {
        {"Y", {key::for_char('Y')}, 1, "Да"},
        {"y", {key::for_char('y')}, 1, "Да"},
        {"N", {key::for_char('N')}, 0, "Нет"},
        {"n", {key::for_char('n')}, 0, "Нет"},
        {"other keys first, then y",
         {key::esc, key::enter, key::for_char('x'), key::for_char(0xAD) /* Cyrillic н */, key::up, key::for_char('y')},
         1, "Да"},
        {"other keys first, then N", {key::space, key::f(1), key::for_char('1'), key::for_char('N')}, 0, "Нет"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_backend b;
        // The keys are queued before the run starts, so yes_no finds them waiting in this order.
        for (auto k : c.keys) b.key(k);
        auto r = con_test_run(b, [] {
            // gotoxy counts from 1: column 3 of row 10 is x 2, y 9 in the snapshot, which is why
            // the checks look at row(9) and expect two blanks before the answer.
            gotoxy(3, 10);
            return yes_no();
        });
        EXPECT_FALSE(r.exited);
        EXPECT_EQ(r.status, c.result);
        // Nothing left in the queue: the ignored keys were taken and dropped, and the answer was
        // the last one read.
        EXPECT_EQ(b.batches_left(), 0u);
        auto s = con_snap();
        std::string row = s.row(9);
        // The row is UTF-8, so substr works in bytes: "Да" is four bytes but two columns. The next
        // check therefore takes the byte size to find the rest of the row and utf8_length to count
        // its blanks, 80 - 2 - 2 = 76.
        EXPECT_EQ(row.substr(0, 2 + c.shown.size()), "  " + c.shown);
        EXPECT_EQ(row.substr(2 + c.shown.size()), std::string(80 - 2 - utf8_length(c.shown), ' '))
            << "ignored keys echoed";
        EXPECT_EQ(s.cur_x, 0);  // the line end
        EXPECT_EQ(s.cur_y, 10);
    }
}

// ---- put_center ------------------------------------------------------------

TEST(PutCenter, CentresOnTheCursorRow) {
    struct Case {
        std::string text;
        int cursor_row;  // 1-based
        // Counted from 0 and equal to 40 minus half the length, rounded down: "abc" gives 40 - 1 =
        // 39, "abcd" 40 - 2 = 38, and the 80 letters 40 - 40 = 0. An odd length thus leaves one
        // blank more on the left than on the right.
        int first_col;
    };
    // clang-format off
    const Case cases[] = {
        {"abc", 7, 39},
        {"abcd", 7, 38},
        {"a", 1, 40},
        {"", 12, 40},
        {"Gub's Count", 25, 35},
        {std::string(80, 'w'), 3, 0},
    };
    // clang-format on
    const int colour = 0x1E;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        con_reset();
        // Column 5 is none of the expected starts, so text placed at the cursor instead of the
        // centre would show up.
        gotoxy(5, c.cursor_row);
        auto before = con_snap();
        put_center(c.text.c_str(), colour);
        auto s = con_snap();
        int y = c.cursor_row - 1;
        int end = c.first_col + static_cast<int>(c.text.size());
        EXPECT_EQ(s.row(y), std::string(c.first_col, ' ') + c.text + std::string(80 - end, ' '));
        // Only the cells of the text take the colour; the blanks on both sides keep attribute 7
        // from the reset screen, so padding the row with coloured spaces would fail. For the empty
        // text no cell changes.
        for (int x = 0; x < 80; ++x)
            EXPECT_EQ(s.attr(x, y), x >= c.first_col && x < end ? colour : 7) << "column " << x;
        for (int r = 0; r < 25; ++r)
            if (r != y) {
                EXPECT_EQ(s.row(r), before.row(r)) << "row " << r;
            }
        // The cursor stays where it was before the call, unlike with ordinary console output.
        EXPECT_EQ(s.cur_x, before.cur_x);
        EXPECT_EQ(s.cur_y, before.cur_y);
    }
}

// ---- frame -----------------------------------------------------------------

TEST(Frame, DrawsTheBoxInItsOrder) {
    struct Case {
        const char* name;
        // Both corners are inside the box and count from 0, unlike the 1-based gotoxy.
        int x1, y1, x2, y2;
        // The small boxes fix the drawing order. In one row └ replaces ┌ and ┘ replaces ┐; in one
        // column ┐ replaces ┌ and ┘ replaces └; in one cell ┘ is what remains. The blank margin
        // shows that nothing is drawn outside.
        std::vector<std::string> picture;  // rows 0.., columns 0..
    };
    // clang-format off
    const Case cases[] = {
        {"a box", 1, 1, 5, 4,
         {"       ",
          " ┌───┐ ",
          " │   │ ",
          " │   │ ",
          " └───┘ ",
          "       "}},
        {"only the four corners", 0, 0, 1, 1,
         {"┌┐ ",
          "└┘ ",
          "   "}},
        // Where corners coincide the later one stays.
        {"one cell", 1, 1, 1, 1,
         {"   ",
          " ┘ ",
          "   "}},
        {"one row", 1, 1, 4, 1,
         {"      ",
          " └──┘ ",
          "      "}},
        {"one column", 1, 1, 1, 3,
         {"   ",
          " ┐ ",
          " │ ",
          " ┘ ",
          "   "}},
    };
    // clang-format on
    const int colour = 0x4F;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        con_reset();
        frame(c.x1, c.y1, c.x2, c.y2, colour);
        auto s = con_snap();
        for (std::size_t y = 0; y < c.picture.size(); ++y) {
            const std::string& want = c.picture[y];
            int width = utf8_length(want);
            EXPECT_EQ(s.text(0, width - 1, static_cast<int>(y)), want) << "row " << y;
            for (int x = 0; x < width; ++x) {
                // The inside of the box is blank in the picture and so must keep attribute 7:
                // frame draws the border alone and does not fill.
                bool drawn = s.ch(x, static_cast<int>(y)) != ' ';
                EXPECT_EQ(s.attr(x, static_cast<int>(y)), drawn ? colour : 7) << x << "," << y;
            }
        }
    }
}

// ---- get_special, Check_MD -------------------------------------------------

TEST(GetSpecial, GivesTheScanCodeSigned) {
    struct Case {
        const char* name;
        std::uint16_t key;
        // The scan code as a signed byte, so codes from 80h up come out negative: 86h is 134, and
        // 134 - 256 = -122; 83h is 131, and 131 - 256 = -125.
        int scan;
    };
    const Case cases[] = {
        {"Up", key::up, 0x48},
        {"F1", key::f(1), 0x3B},
        {"F12 (scan 86h)", key::f(12), -122},
        {"Alt+= (scan 83h)", key::alt('='), -125},
        {"a", key::for_char('a'), 0x1E},
        {"Esc", key::esc, 0x01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_backend b;
        // The z is a marker behind the key under test. If get_special left half of a key word
        // behind, the getch below would return that half in its place.
        b.key(c.key).key(key::for_char('z'));
        int next = -1;
        auto r = con_test_run(b, [&] {
            int s = get_special();
            next = getch();  // the whole key word was taken, nothing of it is left
            return s;
        });
        EXPECT_EQ(r.status, c.scan);
        EXPECT_EQ(next, 'z');
    }
}

// Check_MD: tests/unit/standin/check_md_test.cpp.

// ---- FileCopy --------------------------------------------------------------

class FileCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        // Taken after the temporary folder exists, so that only what the test itself opens can
        // change the count.
        fds_before = open_fds();
    }
    void TearDown() override { EXPECT_EQ(open_fds(), fds_before) << "a file was left open"; }
    // Counts the entries of /proc/self/fd. The iterator's own descriptor is among them each time,
    // so it cancels out when two counts are compared. Gives -1 if the folder cannot be listed.
    static int open_fds() {
        std::error_code ec;
        int n = 0;
        for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
        return ec ? -1 : n;
    }
    int copy(const fs::path& from, const fs::path& to) { return FileCopy(from.c_str(), to.c_str()); }

    support::temp_dir tmp{"spare_test"};
    fs::path dir;
    int fds_before = 0;
};

TEST_F(FileCopyTest, CopiesEveryByte) {
    std::string all;
    // 4 times 256 gives 1024 bytes, with each value met at four places.
    for (int r = 0; r < 4; ++r)
        for (int v = 0; v < 256; ++v) all += static_cast<char>(v);
    struct Case {
        const char* name;
        std::string data;
        // Empty means that there is no target beforehand.
        std::string old_target;  // what the target held before, if it existed
    };
    // FFh is the byte a copy loop confuses with the end of the file if it keeps the result of a
    // read in a char, and a zero byte would end a copy made with string functions. The third
    // string is given its length, 6, because its zero byte would otherwise cut it short. The last
    // case shows that no tail of the old target survives.
    const Case cases[] = {
        {"empty", "", ""},
        {"a single FFh", "\xFF", ""},
        {"FFh and zero bytes", std::string("a\xFF\0b\xFF\xFF", 6), ""},
        {"every byte value", all, ""},
        {"larger than a stream buffer", noise(100000), ""},
        {"a longer target is replaced", "ab", "an old and longer target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path src = dir / "src.bin", dst = dir / "dst.bin";
        write_bytes(src, c.data);
        // Clears the target left by the case before; removing a file that is not there is no
        // error.
        fs::remove(dst);
        if (!c.old_target.empty()) write_bytes(dst, c.old_target);
        EXPECT_EQ(copy(src, dst), 0);
        EXPECT_EQ(read_bytes(dst), c.data);
        EXPECT_EQ(read_bytes(src), c.data);
    }
}

TEST_F(FileCopyTest, FailsWithoutATarget) {
    write_bytes(dir / "src", "data");
    fs::create_directory(dir / "sub");
    struct Case {
        const char* name;
        fs::path from, to;
    };
    // On Linux a folder can be opened for reading and only the read fails. FileCopy therefore has
    // to tell a read error from the end of the file; taking both for the end would report success
    // with an empty copy.
    const Case cases[] = {
        {"missing source", dir / "missing", dir / "out1"},
        {"target in a missing folder", dir / "src", dir / "missing" / "out"},
        {"target is a folder", dir / "src", dir / "sub"},
        {"source is a folder, a read fails", dir / "sub", dir / "out2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(copy(c.from, c.to), 1);
        EXPECT_EQ(read_bytes(dir / "src"), "data");
    }
    // The source has to be opened before the target is created, or a mistyped source name would
    // leave an empty file behind.
    EXPECT_FALSE(fs::exists(dir / "out1")) << "created a target for a missing source";
}

// Opening a target for writing empties it, so a copy onto the same file would destroy the data
// before reading it. FileCopy has to notice this first, and reports it as a failure.
TEST_F(FileCopyTest, SameFileIsLeftAlone) {
    const std::string data = "keep \xFF me";
    fs::path file = dir / "name.txt";
    write_bytes(file, data);
    fs::create_directory(dir / "sub");
    fs::create_hard_link(file, dir / "hard.txt");
    fs::create_symlink(file, dir / "soft.txt");
    struct Case {
        const char* name;
        fs::path other;
    };
    // The names differ but the file is one. Comparing the strings misses all but the first case,
    // and even resolving the paths misses the hard link, which is a full name of its own; only the
    // identity of the file tells.
    const Case cases[] = {
        {"the same name", file},
        {"through ./", dir / "." / "name.txt"},
        {"through sub/..", dir / "sub" / ".." / "name.txt"},
        {"a hard link", dir / "hard.txt"},
        {"a symbolic link", dir / "soft.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(copy(file, c.other), 1);
        // Both directions, since the link may be the source as well as the target.
        EXPECT_EQ(copy(c.other, file), 1);
        EXPECT_EQ(read_bytes(file), data);
    }
    // A relative name against an absolute one.
    fs::path cwd = fs::current_path();
    // The working directory belongs to the whole process, so it is put back right after the call,
    // before any check, and later tests are not affected.
    fs::current_path(dir);
    int r = FileCopy("./name.txt", file.c_str());
    fs::current_path(cwd);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(read_bytes(file), data);
}

// Every write to /dev/full fails as on a full disk. Three bytes stay in the stream's buffer until
// it is closed, so the result of closing the target has to count too; 100000 bytes overflow the
// buffer and fail earlier, during the copy.
TEST_F(FileCopyTest, NoticesAFailedWrite) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"small: fails when the target is closed", "abc"},
        {"large: fails while copying", noise(100000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir / "src", c.data);
        EXPECT_EQ(copy(dir / "src", "/dev/full"), 1);
    }
}

// ---- Blit_Char, Blit_String and the patterns ------------------------------

namespace {

// A copy of the frame buffer, which later drawing leaves untouched, to compare before with after.
std::vector<std::uint8_t> frame_bytes() {
    std::vector<std::uint8_t> v(GFX_BYTES);
    for (int i = 0; i < GFX_BYTES; ++i) v[i] = video_buffer[i];
    return v;
}

// A picture under the text: every pixel different from its neighbours.
void draw_picture() {
    // Neighbours in a row differ by 1, and as 320 % 251 is 69, a pixel also differs from the one
    // below it. A pixel that is wrongly overwritten or moved is therefore likely to be seen, which
    // a plain background would hide.
    for (int i = 0; i < GFX_BYTES; ++i) video_buffer[i] = static_cast<std::uint8_t>(i % 251);
}

// A glyph takes 8 bytes, one per row from the top, and bit 7 is the leftmost pixel: column 0 tests
// 80h, column 7 tests 01h.
bool ink(int code, int row, int col) { return rom_char_set[code * 8 + row] & (0x80 >> col); }

// Every pixel: the colour where the glyph at (xc, yc) has ink, else as before.
// The pixel of glyph row r and column c is the byte at offset
// (yc + r) * 320 + xc + c, wherever that falls inside the frame buffer.
void expect_glyph(const std::vector<std::uint8_t>& before, int xc, int yc, int code, std::uint8_t colour) {
    std::vector<std::uint8_t> want = before;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            // Worked out as one signed offset, so that a glyph over a side edge runs into the
            // neighbouring row: at (316, 10) column 4 of the first row is 10 * 320 + 320 = 3520,
            // the start of row 11. Offsets below 0 or from GFX_BYTES on are left out.
            long off = (static_cast<long>(yc) + row) * GFX_WIDTH + xc + col;
            if (ink(code, row, col) && off >= 0 && off < GFX_BYTES)
                want[static_cast<std::size_t>(off)] = colour;
        }
    auto now = frame_bytes();
    int wrong = 0;
    // Lists the first five wrong pixels only but counts them all, so that a misplaced glyph does
    // not flood the log.
    for (int i = 0; i < GFX_BYTES; ++i)
        if (now[i] != want[i] && ++wrong <= 5)
            ADD_FAILURE() << "pixel (" << i % GFX_WIDTH << ", " << i / GFX_WIDTH << ") is " << int(now[i])
                          << ", want " << int(want[i]);
    EXPECT_EQ(wrong, 0);
}

}  // namespace

class BlitTest : public ::testing::Test {
protected:
    void SetUp() override { gfx_clear(0); }
};

TEST_F(BlitTest, InkOnlyWhereTheBitsAreSet) {
    draw_picture();
    for (char c : {'A', 'g', '\x01'}) {
        SCOPED_TRACE(int(c));
        auto before = frame_bytes();
        // 10Ch cut to a byte is 0Ch, the colour looked for below.
        Blit_Char(100, 50, c, 0x10C);  // only the low byte counts
        expect_glyph(before, 100, 50, c, 0x0C);
    }
}

TEST_F(BlitTest, PastTheRightEdgeGoesOnAtTheStartOfTheNextRow) {
    // 08h has ink in every row and every column.
    Blit_Char(316, 10, '\x08', 9);
    for (int x = 316; x < 320; ++x)
        EXPECT_EQ(video_buffer[10 * GFX_WIDTH + x], 9) << "x " << x << " of row 10";
    // Columns 0 to 3 of the glyph fill x 316 to 319, and columns 4 to 7 go on at x 0 to 3 one row
    // lower. The next pixel, x 4, has to stay clear.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(video_buffer[11 * GFX_WIDTH + x], 9) << "x " << x << " of row 11";
    EXPECT_EQ(video_buffer[11 * GFX_WIDTH + 4], 0);
    // The glyph's eighth row lies on row 17, so its wrapped half ends on row 18, at x 3.
    EXPECT_EQ(video_buffer[18 * GFX_WIDTH + 3], 9);  // the last glyph row, wrapped
    EXPECT_EQ(video_buffer[18 * GFX_WIDTH + 4], 0);
}

TEST_F(BlitTest, OnlyPixelsOutsideTheFrameBufferAreDropped) {
    // 08h has ink in every row and every column.
    struct Case {
        const char* name;
        int x, y;
    };
    // At (319, 199) the first pixel has offset 199 * 320 + 319 = 63999, the last byte of the
    // frame. At (-7, -7) the last pixel has offset 0 * 320 + 0 = 0, the first byte. At (-8, 5) the
    // glyph starts at 1592, which is x 312 of row 4. In the last two cases the whole glyph is
    // outside and the frame must stay as it was.
    const Case cases[] = {
        {"right edge: the rest at the start of the next row", 316, 10},
        {"left edge: the first columns at the end of the row above", -3, 10},
        {"bottom edge", 10, 196},
        {"top edge", 10, -3},
        {"bottom-right corner: only the first pixel is inside", 319, 199},
        {"top-left corner: only the last pixel is inside", -7, -7},
        {"just past the right edge: all on the next rows", 320, 0},
        {"just past the left edge: all on the rows above", -8, 5},
        {"just below the frame", 0, 200},
        {"just above the frame", 0, -8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_clear(0);
        auto before = frame_bytes();
        Blit_Char(c.x, c.y, '\x08', 9);
        expect_glyph(before, c.x, c.y, 0x08, 9);
    }
}

TEST_F(BlitTest, CodesFrom80hDrawNothing) {
    draw_picture();
    auto before = frame_bytes();
    // Where char is signed these codes are negative, 80h being -128, so used directly as an index
    // they would reach in front of the glyph table. Both routines have to turn them away, and the
    // picture underneath must survive.
    for (int code : {0x80, 0xA0, 0xDB, 0xFF}) {
        SCOPED_TRACE(code);
        Blit_Char(40, 40, static_cast<char>(code), 15);
        Blit_String(0, 0, 15, std::string(3, static_cast<char>(code)).c_str());
        EXPECT_TRUE(frame_bytes() == before);
    }
}

TEST_F(BlitTest, StringGoesEightPixelsACharacter) {
    Blit_Char(300, 20, 'A', 4);
    Blit_Char(308, 20, 'b', 4);
    Blit_Char(316, 20, 'C', 4);  // goes on at the start of the next rows
    // Single characters 8 pixels apart serve as the model for the string, the last one chosen to
    // cross the right edge.
    auto want = frame_bytes();
    gfx_clear(0);
    Blit_String(300, 20, 4, "AbC");
    EXPECT_TRUE(frame_bytes() == want);
}

// The pixels of letters that are not the same mirrored, drawn here as they
// must look: a pattern drawn right to left, or read from a mirrored table,
// gives another picture.
TEST_F(BlitTest, LettersAreDrawnAsTheyAreNotMirrored) {
    // clang-format off
    const char* const want[] = {  // "FJ" at (101, 51), with a pixel of margin
        "..................",
        "..#####.....###...",
        "..#..........#....",
        "..#..........#....",
        "..####.......#....",
        "..#..........#....",
        "..#.......#..#....",
        "..#........##.....",
        "..................",
        "..................",
    };
    // clang-format on
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"Blit_Char",
         [] {
             // J starts at 101 + 8 = 109, where Blit_String puts its second character.
             Blit_Char(101, 51, 'F', 3);
             Blit_Char(109, 51, 'J', 3);
         }},
        {"Blit_String", [] { Blit_String(101, 51, 3, "FJ"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_clear(0);
        c.draw();
        std::string got;
        // Two glyphs are 16 by 8 pixels; with the margin of one on each side that makes 18 columns
        // from x 100 and 10 rows from y 50, the size of the picture above.
        for (int y = 50; y < 60; ++y) {
            for (int x = 100; x < 118; ++x) got += video_buffer[y * GFX_WIDTH + x] == 3 ? '#' : '.';
            got += '\n';
        }
        std::string expect;
        for (const char* row : want) expect += std::string(row) + '\n';
        // Compared as one string with line ends, so a failure prints both pictures whole.
        EXPECT_EQ(got, expect);
    }
}

TEST(Patterns, EveryCodeHasItsOwnGlyph) {
    auto blank = [](int code) {
        for (int r = 0; r < 8; ++r)
            if (rom_char_set[code * 8 + r]) return false;
        return true;
    };
    // Codes 00h and 20h are both blank and thus equal to each other, so the loop below leaves them
    // out of its search for repeats.
    EXPECT_TRUE(blank(0x00));
    EXPECT_TRUE(blank(0x20));
    std::set<std::string> seen;
    for (int code = 1; code < GFX_GLYPHS; ++code) {
        if (code == 0x20) continue;
        EXPECT_FALSE(blank(code)) << std::hex << code;
        std::string p;
        for (int r = 0; r < 8; ++r) p += static_cast<char>(rom_char_set[code * 8 + r]);
        // insert reports false when the same eight bytes are in the set already.
        EXPECT_TRUE(seen.insert(p).second) << "code " << std::hex << code << " repeats a pattern";
    }
    // Read-only: a write is dropped.
    std::uint8_t a = rom_char_set['A' * 8];
    // The complement differs from the old value in every bit, so a write that got through could
    // not go unnoticed.
    rom_char_set['A' * 8] = static_cast<std::uint8_t>(~a);
    EXPECT_EQ(static_cast<std::uint8_t>(rom_char_set['A' * 8]), a);
}
