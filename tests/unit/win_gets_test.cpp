// SPDX-License-Identifier: MIT
// Line input in a window (win::gets): what is stored, what is echoed, and
// where the window and console cursors are left.
#include "tests/unit/toolkit_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "console/keys.h"
#include "include/my.h"
#include "include/window.h"

using tk::attr;
using tk::ch;
using tk::run;

namespace {

// The window used throughout: inner columns 21..49, rows 9..12. The field
// starts at (29, 10) and is 12 cells wide, in white on red (4Fh).
constexpr int kFieldX = 29, kFieldY = 10, kNum = 12, kFieldAttr = 0x4F;

// Shows the window and places its cursor in the constructor, so the field is ready as soon as the
// object exists. setxy counts from the first inner cell: column 20 + 1 + 8 = 29 and row 8 + 1 + 1
// = 10, the values of kFieldX and kFieldY, so a change here must be made there too. Colour 14 on 0
// gives the attribute 0x0E expected outside the field.
struct input_window {
    win w{" Имя "_866, 20, 8, 50, 13, 14, 0, 1};
    input_window() {
        w.on();
        w.setxy(8, 1);
    }
};

// The raw characters of columns x0..x1 of row y.
std::string raw(int x0, int x1, int y) {
    // Bytes are kept as they are, without conversion to UTF-8, so codes such as 0 or 0x1B on the
    // screen can be compared with what the keys stored.
    std::string s;
    for (int x = x0; x <= x1; ++x) s += static_cast<char>(ch(x, y));
    return s;
}

// Reads a picture kept in b.waits, so the screen at one key wait can be checked after run has
// returned.
std::string raw(const con_snapshot& snap, int x0, int x1, int y) {
    std::string s;
    for (int x = x0; x <= x1; ++x) s += static_cast<char>(snap.ch(x, y));
    return s;
}

// s may hold at most kNum bytes. With 13, the unsigned difference 12 - 13 would wrap to a huge
// count and the std::string constructor would throw.
std::string field_of(const std::string& s) { return s + std::string(kNum - s.size(), ' '); }

// Buffer filler, so bytes that gets never wrote show.
constexpr char kUntouched = '~';

}  // namespace

// A key without a character is stored as two bytes, 0 and a second code: the left arrow gives
// "\0K", F1 gives "\0;". Backspace takes back one byte, not one key, which is why "arrow key taken
// back" needs two of them to return to "ab".
TEST(WinGets, StoresAndEchoesTheKeys) {
    struct gets_case {
        const char* name;
        std::vector<std::uint16_t> keys;  // Enter is added at the end
        std::string stored;               // the buffer's bytes up to the terminator
                                          // (the write position reported)
        std::string field;                // row 10, columns 29..40
    };
    using namespace std::string_literals;
    const auto k = [](char c) { return key::for_char(static_cast<std::uint8_t>(c)); };
    // clang-format off
    const gets_case cases[] = {
        {"plain", {k('a'), k('b'), k('c')}, "abc", field_of("abc")},
        {"Enter at once", {}, "", field_of("")},
        {"a dot and digits", {k('f'), k('.'), k('1')}, "f.1", field_of("f.1")},
        {"Backspace at the start", {key::backspace, k('a')}, "a", field_of("a")},
        {"Backspace after three", {k('a'), k('b'), k('c'), key::backspace, k('x')}, "abx", field_of("abx")},
        {"two Backspaces", {k('a'), k('b'), k('c'), key::backspace, key::backspace, k('y'), k('z')}, "ayz",
         field_of("ayz")},
        {"Backspace down to the start", {k('a'), key::backspace, key::backspace, k('b')}, "b", field_of("b")},
        {"arrow key", {k('a'), k('b'), key::left, k('c')}, "ab\0Kc"s, field_of("ab\0Kc"s)},
        {"arrow key taken back", {k('a'), k('b'), key::left, key::backspace, key::backspace}, "ab",
         field_of("ab")},
        {"function key", {key::f(1)}, "\0;"s, field_of("\0;"s)},
        {"Esc and Cyrillic", {key::esc, key::for_char(0x86), key::for_char(0xF1)}, "\x1B\x86\xF1",
         field_of("\x1B\x86\xF1")},
        {"Ctrl+C is an ordinary code", {key::ctrl_c}, "\x03", field_of("\x03")},
        {"twelve kept", {k('a'), k('b'), k('c'), k('d'), k('e'), k('f'), k('g'), k('h'), k('i'), k('j'),
                         k('k'), k('l'), k('m'), k('n'), k('o')},
         "abcdefghijkl", "abcdefghijkl"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_backend b;
        for (auto key_word : c.keys) b.key(key_word);
        b.enter();
        char buf[20];
        std::memset(buf, kUntouched, sizeof buf);
        // Both start at -1, so the 0 expected from "Enter at once" has to be written by the call
        // itself.
        int ret = -1, typed = -1;
        auto r = run(b, [&] {
            input_window iw;
            ret = iw.w.gets(15, 4, kNum, buf, &typed);
            EXPECT_EQ(raw(kFieldX, kFieldX + kNum - 1, kFieldY), c.field);
            // Colour 15 on 4 is 0x4F. It has to cover the unused cells as well: for "abc" these
            // are the nine blanks in columns 32..40.
            EXPECT_TRUE(tk::row_attr(kFieldX, kFieldX + kNum - 1, kFieldY, kFieldAttr));
            // Nothing past the field.
            EXPECT_EQ(ch(kFieldX + kNum, kFieldY), ' ');
            EXPECT_EQ(attr(kFieldX + kNum, kFieldY), 0x0E);
        });
        EXPECT_FALSE(r.exited);
        EXPECT_EQ(ret, 0);
        // The length is passed explicitly because the stored bytes may include 0. "ab\0Kc" and its
        // terminator make 6 bytes, while a C string comparison would end after "ab".
        EXPECT_EQ(std::string(buf, c.stored.size() + 1), c.stored + std::string(1, '\0'));
        // Bytes are counted, not keys, and Enter is left out: the four keys of "arrow key" report
        // 5, the fifteen letters of "twelve kept" report 12.
        EXPECT_EQ(typed, static_cast<int>(c.stored.size()));
        // Keys past the limit are still read; gets goes on until Enter and leaves none of them
        // queued.
        EXPECT_EQ(b.batches_left(), 0u);
    }
}

TEST(WinGets, KeysPastTheLimitReplaceByteTwelveUnseen) {
    test_backend b;
    b.type("abcdefghijklmn").enter();
    char buf[20];
    std::memset(buf, kUntouched, sizeof buf);
    std::vector<char> byte12;
    // Runs while gets is waiting, so it sees the buffer in the middle of the input. It holds
    // references to buf and byte12, which therefore have to outlive run.
    b.on_wait = [&] { byte12.push_back(buf[12]); };
    run(b, [&] {
        input_window iw;
        iw.w.gets(15, 4, kNum, buf);
    });
    // Waits before each of the 15 keys: nothing in byte 12 until the 13th
    // key, then 'm', then 'n' replacing it; Enter puts the terminator there.
    ASSERT_EQ(byte12.size(), 15u);
    EXPECT_EQ(byte12[12], kUntouched);
    EXPECT_EQ(byte12[13], 'm');
    EXPECT_EQ(byte12[14], 'n');
    EXPECT_EQ(buf[12], 0);
    // The terminator at index 12 is the last byte written, so a caller's buffer needs kNum + 1
    // bytes.
    EXPECT_EQ(buf[13], kUntouched);
    EXPECT_STREQ(buf, "abcdefghijkl");
    // The 13th and 14th keys changed nothing on the screen.
    EXPECT_EQ(b.waits[13], b.waits[12]);
    EXPECT_EQ(b.waits[14], b.waits[12]);
    EXPECT_EQ(b.waits[14].cur_x, kFieldX + kNum);
}

TEST(WinGets, BackspaceBlanksTheLastCellAndTheNextKeyGoesThere) {
    test_backend b;
    b.type("abc").key(key::backspace).type("x").enter();
    run(b, [] {
        input_window iw;
        char buf[13];
        iw.w.gets(15, 4, kNum, buf);
    });
    // Wait i shows the screen after i keys: index 3 follows "abc", index 4 the Backspace, index 5
    // the 'x'.
    ASSERT_EQ(b.waits.size(), 6u);
    const auto& after_bs = b.waits[4];
    EXPECT_EQ(raw(after_bs, kFieldX, kFieldX + 3, kFieldY), "ab  ");
    EXPECT_EQ(after_bs.attr(kFieldX + 2, kFieldY), kFieldAttr);
    EXPECT_EQ(after_bs.cur_x, kFieldX + 2);
    EXPECT_EQ(after_bs.cur_y, kFieldY);
    EXPECT_EQ(raw(b.waits[5], kFieldX, kFieldX + 3, kFieldY), "abx ");
    EXPECT_EQ(b.waits[5].cur_x, kFieldX + 3);
}

TEST(WinGets, BackspaceAtTheStartChangesNothing) {
    test_backend b;
    b.key(key::backspace).key(key::backspace).enter();
    run(b, [] {
        input_window iw;
        char buf[13];
        iw.w.gets(15, 4, kNum, buf);
        EXPECT_STREQ(buf, "");
    });
    ASSERT_EQ(b.waits.size(), 3u);
    EXPECT_EQ(b.waits[1], b.waits[0]);
    EXPECT_EQ(b.waits[2], b.waits[0]);
}

// Ctrl+Enter stores one byte, '\n', which counts towards the limit: 2 + 1 + 9 = 12, so in the
// second case 'k' is the last letter kept. The echo goes on at the first inner column, 21, not
// below the start of the field.
TEST(WinGets, CtrlEnterMovesTheEchoToTheNextRow) {
    struct ctrl_enter_case {
        const char* name;
        const char* after;  // typed after "ab" and Ctrl+Enter
        std::string stored;
        std::string next_row;  // row 11, columns 21..31
    };
    using namespace std::string_literals;
    const ctrl_enter_case cases[] = {
        {"two more", "cd", "ab\ncd", "cd         "},
        // Twelve are stored in all; the rest only replace byte 12, unseen.
        {"up to the limit", "cdefghijklmn", "ab\ncdefghijk", "cdefghijk  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_backend b;
        b.type("ab").key(key::ctrl_enter).type(c.after).enter();
        char buf[20];
        std::memset(buf, kUntouched, sizeof buf);
        run(b, [&] {
            input_window iw;
            iw.w.gets(15, 4, kNum, buf);
            EXPECT_EQ(raw(kFieldX, kFieldX + kNum - 1, kFieldY), field_of("ab"));
            EXPECT_EQ(raw(21, 31, 11), c.next_row);
            // The three bytes "ab\n" come before the text of the second row, leaving 5 - 3 = 2 or
            // 12 - 3 = 9 cells. Just these take the field's colour; the row is not cleared to the
            // field's width first.
            const int echoed = static_cast<int>(c.stored.size()) - 3;
            EXPECT_TRUE(tk::row_attr(21, 20 + echoed, 11, kFieldAttr));
            EXPECT_EQ(attr(21 + echoed, 11), 0x0E);
            // Enter moves the window cursor below the row it ends on.
            EXPECT_EQ(iw.w.X_pos, 21);
            EXPECT_EQ(iw.w.Y_pos, 12);
        });
        EXPECT_EQ(std::string(buf, c.stored.size() + 1), c.stored + std::string(1, '\0'));
        // The console cursor follows the echo.
        EXPECT_EQ(b.waits[3].cur_x, 21);
        EXPECT_EQ(b.waits[3].cur_y, 11);
    }
}

TEST(WinGets, ConsoleCursorFollowsTheFieldAndReturnsHidden) {
    test_backend b;
    b.type("ab").enter();
    int x_pos = 0, y_pos = 0;
    run(b, [&] {
        input_window iw;
        HideCursor();
        // A hidden cursor away from the field makes both halves visible: gets moves and shows it
        // while waiting, then puts back position and visibility.
        gotoxy(5, 20);
        char buf[13];
        iw.w.gets(15, 4, kNum, buf);
        EXPECT_EQ(wherex(), 5);
        EXPECT_EQ(wherey(), 20);
        EXPECT_FALSE(con_cursor_visible());
        x_pos = iw.w.X_pos;
        y_pos = iw.w.Y_pos;
    });
    ASSERT_EQ(b.waits.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.waits[static_cast<std::size_t>(i)].cur_x, kFieldX + i);
        EXPECT_EQ(b.waits[static_cast<std::size_t>(i)].cur_y, kFieldY);
        EXPECT_TRUE(b.waits[static_cast<std::size_t>(i)].cur_visible);
    }
    EXPECT_EQ(x_pos, 21);  // X1 + 1 of the next row
    EXPECT_EQ(y_pos, kFieldY + 1);
}

TEST(WinGets, FieldIsClearedInItsColourBeforeTheFirstKey) {
    test_backend b;
    b.enter();
    run(b, [] {
        input_window iw;
        iw.w.puts("zzzzzzzzzzzzzz");  // 14 cells from the field start
        // puts has moved the window cursor to column 43, and gets starts its field at that cursor.
        iw.w.setxy(8, 1);
        char buf[13];
        iw.w.gets(15, 4, kNum, buf);
    });
    // The one wait comes before Enter, when the field is already cleared. Of the 14 letters in
    // columns 29..42, the last two lie past the field and stay.
    ASSERT_EQ(b.waits.size(), 1u);
    const auto& first = b.waits[0];
    EXPECT_EQ(raw(first, kFieldX, kFieldX + 13, kFieldY), field_of("") + "zz");
    for (int x = kFieldX; x < kFieldX + kNum; ++x) EXPECT_EQ(first.attr(x, kFieldY), kFieldAttr);
    EXPECT_EQ(first.attr(kFieldX + kNum, kFieldY), 0x0E);
}

TEST(WinGets, FieldOnTheLastInnerRowLeavesTheCursorOnTheFrameRow) {
    // The file-name window of the program.
    test_backend b;
    b.type("name.txt").enter();
    run(b, [] {
        win fil(" Введите имя файла "_866, 22, 10, 52, 12, 14, 0, 1);
        fil.on();
        // The window has a single inner row, 11, and the field starts at column 22 + 1 + 8 = 31.
        // After Enter the window cursor is therefore on row 12, which holds the bottom frame line.
        fil.setxy(8, 0);
        char buf[13];
        fil.gets(15, 4, kNum, buf);
        EXPECT_STREQ(buf, "name.txt");
        EXPECT_EQ(tk::text(31, 42, 11), "name.txt    ");
        EXPECT_EQ(fil.X_pos, 23);
        EXPECT_EQ(fil.Y_pos, 12);
        EXPECT_EQ(tk::text(23, 30, 12), "────────");
    });
}
