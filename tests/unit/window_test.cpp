// SPDX-License-Identifier: MIT
// The window object: construction, showing and hiding, frame and title, and
// text output at the window cursor.
#include "tests/unit/toolkit_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "console/keys.h"
#include "include/my.h"
#include "include/window.h"
#include "tests/support/utf8.h"

using tk::attr;
using tk::ch;
using tk::changed_cells;
using tk::run;
using tk::run_ending;

// ---- Allocation probe (declared in toolkit_fixture.h) ---------------------------

std::size_t tk::alloc_probe::last_size = 0;
// While this is true each nothrow array new yields null, while plain new and the throwing new[] do
// not read it. A test can thus make one kind of request fail and leave strings, vectors and the
// test library working.
bool tk::alloc_probe::fail = false;

// Replaces the global nothrow array new for the whole test program. It forwards to the throwing
// form, so what it returns can be released with an ordinary delete[].
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    // Recorded before the failure check, so a refused request leaves its size too. Only the latest
    // request is kept: a test must read the value before another nothrow array is asked for.
    tk::alloc_probe::last_size = n;
    if (tk::alloc_probe::fail) return nullptr;
    // The function is noexcept, so an exception leaving it would end the program. Catching it here
    // turns running out of memory into the null that nothrow callers test for.
    try {
        return ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// n letters running A..Z, a..z, A..Z ...
std::string letters(int n) {
    static const char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string s;
    // The index wraps at 52, so the last letter tells the length within one round: letters(25)
    // ends in index 24, 'Y'. Zero gives an empty string.
    for (int i = 0; i < n; ++i) s += abc[i % 52];
    return s;
}

// s padded with blanks to n characters (s in UTF-8, counted in characters).
std::string pad(const std::string& s, int n) {
    // The byte length will not do: a Cyrillic letter takes two bytes in UTF-8 but one cell on the
    // screen. s must not be longer than n characters, or the negative difference turns into a huge
    // size_t and the string constructor throws.
    return s + std::string(static_cast<std::size_t>(n - support::utf8_length(s)), ' ');
}

// Expects the frame of w drawn in its colour, corners and lines; the cells
// of the top row from column title_from to title_to hold the title instead.
void expect_frame(const win& w, int title_from = -1, int title_to = -2) {
    auto cell = [&](int x, int y, int c) {
        // The default range -1 to -2 is empty, so without a title every frame cell is checked. A
        // title may also cover the corners, which are then skipped like the rest of the top row.
        if (y == w.Y1 && x >= title_from && x <= title_to) return;
        EXPECT_EQ(ch(x, y), c) << "(" << x << ", " << y << ")";
        EXPECT_EQ(attr(x, y), w.Color) << "(" << x << ", " << y << ")";
    };
    // The loops leave out both ends because the corners have their own CP866 characters, checked
    // one by one at the end. In a window of one row or column they would overlap, so this helper
    // is for windows with an inside.
    for (int x = w.X1 + 1; x < w.X2; ++x) {
        cell(x, w.Y1, 0xC4);
        cell(x, w.Y2, 0xC4);
    }
    for (int y = w.Y1 + 1; y < w.Y2; ++y) {
        cell(w.X1, y, 0xB3);
        cell(w.X2, y, 0xB3);
    }
    cell(w.X1, w.Y1, 0xDA);
    cell(w.X2, w.Y1, 0xBF);
    cell(w.X1, w.Y2, 0xC0);
    cell(w.X2, w.Y2, 0xD9);
}

// Every inner cell of w is a blank in its colour.
void expect_blank_inside(const win& w) {
    // The bounds leave out the frame, so a window without inner cells passes with nothing checked.
    // A failing ASSERT leaves only this helper; the calling test goes on.
    for (int y = w.Y1 + 1; y < w.Y2; ++y)
        for (int x = w.X1 + 1; x < w.X2; ++x) {
            ASSERT_EQ(ch(x, y), ' ') << "(" << x << ", " << y << ")";
            ASSERT_EQ(attr(x, y), w.Color) << "(" << x << ", " << y << ")";
        }
}

}  // namespace

// ---- Construction ---------------------------------------------------------------

TEST(WinConstruct, SetsTheFieldsAndMasksTheColour) {
    // The expected colour is the background modulo 8 in the high half of the byte and the text
    // colour in the low half. For text 14 on 4 that is 4 * 16 + 14 = 0x4E; background 19 becomes
    // 3, giving 0x30.
    struct colour_case {
        int tc, bc, color;
    };
    // clang-format off
    const colour_case cases[] = {
        {14, 4, 0x4E}, {10, 1, 0x1A}, {0, 19, 0x30},  // background wraps modulo 8
        {15, 12, 0x4F},                              // blink bit cleared
        {15, 15, 0x7F}, {0, 0, 0x00},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tc " << c.tc << ", bc " << c.bc);
        run([&] {
            const char* title = " Добро пожаловать "_866;
            win w(title, 26, 7, 49, 12, c.tc, c.bc, 1);
            EXPECT_EQ(w.X1, 26);
            EXPECT_EQ(w.X2, 49);
            EXPECT_EQ(w.Y1, 7);
            EXPECT_EQ(w.Y2, 12);
            // The window cursor is kept in screen coordinates and starts on the first inner cell,
            // one right of and one below the corner: 26 + 1 and 7 + 1.
            EXPECT_EQ(w.X_pos, 27);
            EXPECT_EQ(w.Y_pos, 8);
            EXPECT_NE(w.P, nullptr);
            EXPECT_EQ(w.Header, title);
            EXPECT_EQ(w.Border, 1);
            // Construction only prepares the window; the flag becomes 1 in on().
            EXPECT_EQ(w.Active, 0);
            EXPECT_EQ(w.Color, c.color);
        });
    }
}

// The snapshots enclose nothing but the constructor, so the frame, the title and the clearing must
// all wait for on(). A program can therefore build a window well before it shows it.
TEST(WinConstruct, ConstructionDoesNotTouchTheScreen) {
    run([] {
        tk::fill_pattern();
        auto before = con_snap();
        win w(" T ", 10, 5, 30, 10, 14, 1, 1);
        EXPECT_EQ(con_snap(), before);
    });
}

// Both corners belong to the window and a cell takes two bytes, character and attribute. So (26,
// 7)-(49, 12) needs (49 - 26 + 1) * (12 - 7 + 1) * 2 = 288 bytes, and a window of a single cell
// needs 2.
TEST(WinConstruct, SaveAreaCoversTheFrameRectangle) {
    struct size_case {
        int x1, y1, x2, y2;
        std::size_t bytes;
    };
    const size_case cases[] = {
        {26, 7, 49, 12, 288},  // 24 x 6
        {0, 0, 79, 24, 4000},
        {18, 13, 57, 13, 80},  // one row
        {5, 5, 5, 5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        run([&] {
            // Cleared so that a size left by an earlier request cannot pass for this window's. The
            // window has to get its save area through the nothrow array new for the probe to see
            // it.
            tk::alloc_probe::last_size = 0;
            win w("", c.x1, c.y1, c.x2, c.y2, 7, 0, 1);
            EXPECT_EQ(tk::alloc_probe::last_size, c.bytes);
        });
    }
}

// Two checks in a fixed order: the start corner must lie within columns 0..79 and rows 0..24, then
// the end corner must too. The case with both corners outside pins the order, since it gives the
// message of the first check.
TEST(WinConstruct, RefusedWindowReportsAtTheConsoleCursor) {
    struct refuse_case {
        int x1, y1, x2, y2;
        const char* message;
    };
    // clang-format off
    const refuse_case cases[] = {
        {80, 0, 85, 5, "range error"},
        {-1, 5, 10, 8, "range error"},
        {5, 25, 10, 28, "range error"},
        {5, -1, 10, 8, "range error"},
        {80, 5, 90, 30, "range error"},  // the start is checked first
        {10, 5, 80, 8, "window won't fit"},
        {10, 5, 20, 25, "window won't fit"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2);
        run([&] {
            tk::fill_pattern();
            auto before = con_snap();
            // gotoxy counts from 1 while the page is read from 0, so the message is expected from
            // column 4 of row 2. "range error" has 11 characters, fills columns 4..14 and leaves
            // wherex at 16.
            gotoxy(5, 3);
            win w(" T ", c.x1, c.y1, c.x2, c.y2, 14, 1, 1);
            const int len = static_cast<int>(std::strlen(c.message));
            EXPECT_EQ(tk::text(4, 4 + len - 1, 2), c.message);
            EXPECT_EQ(changed_cells(before, con_snap()), tk::cells_of_row(4, 4 + len - 1, 2));
            for (int x = 4; x < 4 + len; ++x) EXPECT_EQ(attr(x, 2), before.attr(x, 2));  // kept
            // No line end: the cursor stands right after the message.
            EXPECT_EQ(wherex(), 5 + len);
            EXPECT_EQ(wherey(), 3);
            // A null save area is what marks a window as unset, here as after a failed allocation.
            EXPECT_EQ(w.P, nullptr);
        });
    }
}

// Unlike a bad setxy, which ends the program with status 1, a window that gets no memory only
// prints its message. A caller who needs to know has to look at P.
TEST(WinConstruct, AllocationFailureReportsAndLeavesTheWindowUnset) {
    auto r = run([] {
        gotoxy(1, 1);
        // Declared before the window so that the failure is in force when the constructor asks for
        // its save area.
        tk::alloc_failure fail;
        win w(" T ", 10, 5, 20, 8, 14, 1, 1);
        // The blank after the exclamation mark belongs to the message: 18 characters in columns
        // 0..17, which puts the 1-based cursor at 19.
        EXPECT_EQ(tk::text(0, 17, 0), "error in memory ! ");
        EXPECT_EQ(wherex(), 19);
        EXPECT_EQ(w.P, nullptr);
    });
    EXPECT_FALSE(r.exited);  // the program goes on
}

TEST(WinConstruct, OperationsOnAnUnsetWindowAreHarmless) {
    test_backend b;
    // These keys are for the gets call near the end, which reads input even though its window is
    // unset.
    b.type("ab").enter();
    auto r = run(b, [] {
        tk::fill_pattern();
        gotoxy(1, 1);
        // Column 80 is off the screen, so the constructor refuses the window and prints at the
        // console cursor. The snapshot comes after that, which keeps the message out of the
        // comparison. The pointer lets the test destroy the window at a chosen point.
        auto w = std::make_unique<win>(" Title ", 80, 5, 90, 8, 14, 1, 1);
        auto before = con_snap();
        w->on();
        w->setxy(0, 0);
        w->puts("text\nmore");
        w->putscolor(15, 4, "colour");
        w->put('x');
        w->putcolor(15, 4, 'y');
        w->border();
        w->header();
        w->clr();
        w->save();
        w->restore();
        w->off();
        char buf[13] = {};
        // Being unset stops the drawing but not the reading: the typed letters still reach buf,
        // which has room for 12 characters and the terminating null.
        w->gets(15, 4, 12, buf);
        EXPECT_STREQ(buf, "ab");
        // Destroyed before the last snapshot, so the destructor is also run with a null save area
        // and held to leaving the screen as it is.
        w.reset();
        EXPECT_EQ(changed_cells(before, con_snap()), std::vector<int>{});
    });
    EXPECT_FALSE(r.exited);
}

// ---- Showing and hiding -----------------------------------------------------------

TEST(WinOnOff, OffGivesBackEveryCell) {
    // The cases vary what could escape the saved rectangle: a frame or none, a title as wide as
    // the window, the edges of the screen, and windows too small to have an inside.
    struct onoff_case {
        const char* name;
        const char* title;
        int x1, y1, x2, y2, border;
    };
    const onoff_case cases[] = {
        {"framed with title", " Добро пожаловать "_866, 26, 7, 49, 12, 1},
        {"title of 24 characters", "ABCDEFGHIJKLMNOPQRSTUVWX", 26, 7, 49, 12, 1},
        {"no border", " Gub's count ", 15, 7, 60, 15, 0},
        {"whole screen", " Всё "_866, 0, 0, 79, 24, 1},
        {"on the last column and row", " E ", 70, 20, 79, 24, 1},
        {"one row", " ", 18, 13, 57, 13, 0},
        {"one cell", "", 5, 5, 5, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run([&] {
            tk::fill_pattern();
            auto before = con_snap();
            win w(c.title, c.x1, c.y1, c.x2, c.y2, 14, 4, c.border);
            ASSERT_NE(w.P, nullptr);
            EXPECT_EQ(w.on(), 0);
            EXPECT_EQ(w.Active, 1);
            // Without this check an on() that drew nothing would also satisfy the comparison after
            // off().
            EXPECT_FALSE(changed_cells(before, con_snap()).empty());
            // The one-row and one-cell windows have no inner cell to take text, so they go
            // straight from on() to off().
            if (w.Y2 > w.Y1 + 1 && w.X2 > w.X1 + 1) {
                w.setxy(0, 0);
                w.puts("xyz");
            }
            EXPECT_EQ(w.off(), 0);
            EXPECT_EQ(changed_cells(before, con_snap()), std::vector<int>{});
            // off() sends the window cursor back to the first inner cell. In the window at (26, 7)
            // the three letters had moved it to column 30, and it returns to 27.
            EXPECT_EQ(w.X_pos, c.x1 + 1);
            EXPECT_EQ(w.Y_pos, c.y1 + 1);
            EXPECT_EQ(w.Active, 1);  // off does not reset it
        });
    }
}

TEST(WinOnOff, SaveAreaHoldsTheCellsColumnByColumn) {
    run([] {
        tk::fill_pattern();
        auto before = con_snap();
        win w("", 2, 1, 4, 2, 14, 1, 0);
        w.on();
        std::size_t k = 0;
        // The walk goes down each column before moving right, two bytes a cell. In this 3 by 2
        // window (2, 1) is at byte 0, (2, 2) at 2 and (3, 1) at 4. Code that reads P row by row
        // would mix up the cells.
        for (int x = 2; x <= 4; ++x)
            for (int y = 1; y <= 2; ++y) {
                SCOPED_TRACE(::testing::Message() << "(" << x << ", " << y << ")");
                EXPECT_EQ(static_cast<std::uint8_t>(w.P[k]), before.ch(x, y));
                EXPECT_EQ(static_cast<std::uint8_t>(w.P[k + 1]), before.attr(x, y));
                k += 2;
            }
        // Saving also cleared the rectangle, and nothing else.
        std::vector<int> rect;
        // Built row by row, unlike the save area, because the list of changed cells runs in page
        // order: 82, 83, 84, then 162, 163, 164. The vectors compare equal only in the same order.
        for (int y = 1; y <= 2; ++y)
            for (int x = 2; x <= 4; ++x) {
                rect.push_back(y * 80 + x);
                EXPECT_EQ(ch(x, y), ' ');
                EXPECT_EQ(attr(x, y), 0x1E);
            }
        EXPECT_EQ(changed_cells(before, con_snap()), rect);
    });
}

TEST(WinOnOff, WholeSaveAreaOfA24x6WindowIsUsed) {
    run([] {
        tk::fill_pattern();
        auto before = con_snap();
        win w(" Добро пожаловать "_866, 26, 7, 49, 12, 14, 4, 1);
        w.on();
        std::size_t k = 0;
        for (int x = 26; x <= 49; ++x)
            for (int y = 7; y <= 12; ++y) {
                ASSERT_EQ(static_cast<std::uint8_t>(w.P[k]), before.ch(x, y)) << k;
                ASSERT_EQ(static_cast<std::uint8_t>(w.P[k + 1]), before.attr(x, y)) << k;
                k += 2;
            }
        // 24 columns of 6 rows at two bytes each, the same size the constructor is expected to ask
        // for, so the saved picture ends exactly at the end of the area.
        EXPECT_EQ(k, 288u);
    });
}

TEST(WinOnOff, ShowingDrawsFrameAndTitleOverACleanRectangle) {
    run([] {
        tk::fill_pattern();
        win w(" Добро пожаловать "_866, 26, 7, 49, 12, 14, 4, 1);
        w.on();
        // The title has 18 characters and starts at offset 23 / 2 - 18 / 2 + 1 = 3, so it covers
        // columns 29..46 of the top row. These cells are left to the text check below.
        expect_frame(w, 29, 46);
        expect_blank_inside(w);
        EXPECT_EQ(tk::text(29, 46, 7), " Добро пожаловать ");
        EXPECT_EQ(w.X_pos, 27);  // on leaves the cursor alone
        EXPECT_EQ(w.Y_pos, 8);
    });
}

// Showing again clears the picture but not the position: setxy(3, 2) means 10 + 1 + 3 = 14 and 5 +
// 1 + 2 = 8, and both survive the second on(). Text written next would not start at the top unless
// setxy or off() comes first.
TEST(WinOnOff, ShowingLeavesTheWindowCursorWhereItIs) {
    run([] {
        win w(" T ", 10, 5, 30, 10, 14, 1, 1);
        w.on();
        w.setxy(3, 2);
        w.on();
        EXPECT_EQ(w.X_pos, 14);
        EXPECT_EQ(w.Y_pos, 8);
    });
}

// Border is a yes or no value: 27 gives the same single-line frame as 1. The 13-character title
// starts at 15 + 45 / 2 - 13 / 2 + 1 = 32.
TEST(WinOnOff, AnyNonZeroBorderDrawsTheFrame) {
    run([] {
        win w(" Gub's count ", 15, 7, 60, 15, 10, 1, 27);
        w.on();
        expect_frame(w, 32, 44);
    });
}

// The title does not depend on the border. It is centred on the top row by the same formula, and
// the blanks around it come from the clearing that on() does.
TEST(WinOnOff, WithoutBorderOnlyClearsButStillWritesTheTitle) {
    run([] {
        tk::fill_pattern();
        win w(" Hi ", 10, 3, 20, 5, 12, 0, 0);
        w.on();
        // offset = 10 / 2 - 4 / 2 + 1 = 4
        EXPECT_EQ(tk::text(10, 20, 3), "     Hi    ");
        EXPECT_EQ(tk::text(10, 20, 4), std::string(11, ' '));
        EXPECT_EQ(tk::text(10, 20, 5), std::string(11, ' '));
        for (int y = 3; y <= 5; ++y) EXPECT_TRUE(tk::row_attr(10, 20, y, 0x0C));
    });
}

// There is one save area per window, and each on() fills it afresh. A second on() without an off()
// between replaces the cells from beneath with the window's own picture, and off() can then bring
// back only that.
TEST(WinOnOff, OnOverAShownWindowLosesTheEarlierSave) {
    run([] {
        tk::fill_pattern();
        auto beneath = con_snap();
        win w(" T ", 10, 5, 30, 10, 14, 1, 1);
        w.on();
        w.setxy(0, 0);
        w.puts("first picture");
        auto shown = con_snap();
        w.on();  // saves the window's own picture
        EXPECT_EQ(tk::text(11, 23, 6), std::string(13, ' '));
        w.off();
        EXPECT_EQ(con_snap(), shown);
        EXPECT_NE(con_snap(), beneath);
    });
}

// The destructor does not call off(), so a window leaving its scope stays on the screen and its
// saved cells can no longer be put back. Whoever wants the screen restored must call off() first.
TEST(WinOnOff, DestroyingAShownWindowLeavesItDrawn) {
    run([] {
        tk::fill_pattern();
        // Declared outside the block so that it outlives the window and the comparison comes after
        // the destructor.
        con_snapshot shown;
        {
            win w(" T ", 10, 5, 30, 10, 14, 1, 1);
            w.on();
            shown = con_snap();
        }
        EXPECT_EQ(con_snap(), shown);
    });
}

TEST(WinClr, ClearsTheRectangleWithoutSaving) {
    run([] {
        tk::fill_pattern();
        win w(" T ", 10, 5, 14, 8, 14, 1, 1);
        w.on();
        w.setxy(0, 0);
        w.puts("ab");
        ASSERT_EQ(tk::text(11, 12, 6), "ab");
        // A copy of the entire save area, 5 columns by 4 rows by 2 bytes. clr() must leave it as
        // it is, or a later off() would restore the wrong cells.
        const std::vector<char> saved(w.P, w.P + 5 * 4 * 2);
        const con_snapshot before = con_snap();
        EXPECT_EQ(w.clr(), 0);
        // Frame, title and text gone: blanks in the window's colour over the
        // whole rectangle, nothing outside it touched, the save area kept.
        for (int y = 5; y <= 8; ++y) {
            EXPECT_EQ(tk::text(10, 14, y), "     ") << "row " << y;
            EXPECT_TRUE(tk::row_attr(10, 14, y, 0x1E)) << "row " << y;
        }
        std::vector<int> inside;
        // Only cells that really differ count as changed. Inner cells that were already blank in
        // 0x1E, such as (13, 6) after the "ab", must stay out of the expected list.
        for (int y = 5; y <= 8; ++y)
            for (int n : tk::cells_of_row(10, 14, y))
                if (before.page[2 * n] != ' ' || before.page[2 * n + 1] != 0x1E) inside.push_back(n);
        EXPECT_EQ(tk::changed_cells(before, con_snap()), inside);
        EXPECT_EQ(std::vector<char>(w.P, w.P + 5 * 4 * 2), saved);
    });
}

// ---- Title placement ----------------------------------------------------------

TEST(WinHeader, TitleIsCentredOnTheTopRowWhileItFits) {
    // Integer division gives lengths 24 and 25 the same offset, 11 - 12 + 1 = 0, so the longer one
    // runs a cell past the frame. At 26 the offset is 11 - 13 + 1 = -1, and header draws nothing
    // and returns 1.
    struct title_case {
        int len;
        int from;  // first column drawn, -1: nothing drawn
        int ret;
    };
    // Window (26, 7)-(49, 12): offset = 23 / 2 - len / 2 + 1.
    // clang-format off
    const title_case cases[] = {
        {0, -1, 0}, {1, 38, 0}, {2, 37, 0}, {18, 29, 0}, {23, 27, 0},
        {24, 26, 0},  // fills the top row
        {25, 26, 0},  // one cell past the frame
        {26, -1, 1}, {30, -1, 1}, {79, -1, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "title of " << c.len);
        run([&] {
            tk::fill_pattern();
            const std::string title = letters(c.len);
            win w(title.c_str(), 26, 7, 49, 12, 14, 4, 1);
            w.on();
            auto before = con_snap();
            // The result separates two cases that look the same on the screen: an empty title
            // counts as drawn and gives 0, a title that is too long gives 1.
            EXPECT_EQ(w.header(), c.ret);
            EXPECT_EQ(con_snap(), before);  // header draws the same again
            if (c.from < 0) {
                expect_frame(w);
                EXPECT_EQ(attr(50, 7), before.attr(50, 7));
            } else {
                const int to = c.from + c.len - 1;
                EXPECT_EQ(tk::text(c.from, to, 7), title);
                EXPECT_TRUE(tk::row_attr(c.from, to, 7, 0x4E));
                // With 24 characters the title replaces both top corners too. With 25 it ends at
                // column 50, beyond what this helper looks at, so the text check above covers that
                // cell.
                expect_frame(w, c.from, to);
            }
        });
    }
}

TEST(WinHeader, OtherWidths) {
    run([] {
        win a(" Процесс "_866, 16, 9, 59, 11, 15, 4, 1);  // 43 / 2 - 9 / 2 + 1 = 18
        a.on();
        EXPECT_EQ(tk::text(34, 42, 9), " Процесс ");
        win b("AB", 0, 14, 1, 16, 15, 4, 1);  // 1 / 2 - 1 + 1 = 0
        b.on();
        EXPECT_EQ(tk::text(0, 1, 14), "AB");
        win c("ABCD", 0, 18, 1, 20, 15, 4, 1);  // 0 - 2 + 1 < 0
        // on() reports success even though the title was dropped; only a direct call of header()
        // tells. The frame is still complete, corners included.
        EXPECT_EQ(c.on(), 0);
        EXPECT_EQ(c.header(), 1);
        EXPECT_EQ(ch(0, 18), 0xDA);
        EXPECT_EQ(ch(1, 18), 0xBF);
    });
}

// Only the window's rectangle is saved, so the 25th character, 'Y' in column 50, lies outside what
// off() can restore. One cell of the screen is left changed, in the window's colour.
TEST(WinHeader, TitlePastTheFrameStaysAfterOff) {
    run([] {
        tk::fill_pattern();
        auto before = con_snap();
        const std::string title = letters(25);
        win w(title.c_str(), 26, 7, 49, 12, 14, 4, 1);
        w.on();
        EXPECT_EQ(tk::text(50, 50, 7), "Y");
        w.off();
        EXPECT_EQ(changed_cells(before, con_snap()), std::vector<int>{7 * 80 + 50});
        EXPECT_EQ(attr(50, 7), 0x4E);
    });
}

// ---- Window cursor ----------------------------------------------------------------

TEST(WinSetxy, PlacesTheCursorOrEndsTheProgram) {
    // The arguments count from 0 at the first inner cell, while X_pos and Y_pos hold screen
    // coordinates: setxy(43, 6) gives 15 + 1 + 43 = 59 and 7 + 1 + 6 = 14. One step further in
    // either direction is refused.
    struct setxy_case {
        int x, y;
        const char* message;  // nullptr: accepted
        int x_pos, y_pos;
    };
    // Window (15, 7)-(60, 15): inner columns 16..59, rows 8..14.
    const setxy_case cases[] = {
        {0, 0, nullptr, 16, 8},
        {43, 0, nullptr, 59, 8},
        {43, 6, nullptr, 59, 14},
        {0, 6, nullptr, 16, 14},
        {44, 0, "x выходит за пределы экрана", 0, 0},
        {-1, 0, "x выходит за пределы экрана", 0, 0},
        {100, 3, "x выходит за пределы экрана", 0, 0},
        {44, 7, "x выходит за пределы экрана", 0, 0},  // x is checked first
        {0, 7, "y выходит за пределы экрана", 0, 0},
        {0, -1, "y выходит за пределы экрана", 0, 0},
        {43, 50, "y выходит за пределы экрана", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "setxy(" << c.x << ", " << c.y << ")");
        // Kept outside the run because the window is gone afterwards. When setxy ends the program,
        // the lines after it are not reached and these keep their starting values.
        int ret = -1, xp = 0, yp = 0;
        auto r = run_ending([&] {
            win w(" Gub's count ", 15, 7, 60, 15, 10, 1, 27);
            w.on();
            // Page column 2 of row 19, below the window, so that the message can be read apart
            // from it. Its 27 characters fill columns 2..28.
            gotoxy(3, 20);
            auto before = con_snap();
            ret = w.setxy(c.x, c.y);
            xp = w.X_pos;
            yp = w.Y_pos;
            EXPECT_EQ(con_snap(), before);
        });
        if (c.message) {
            auto after = con_snap();
            EXPECT_TRUE(r.exited);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(after.text(2, 28, 19), c.message);
            EXPECT_EQ(after.cur_x, 2 + 27);  // no line end
            EXPECT_EQ(after.cur_y, 19);
        } else {
            EXPECT_FALSE(r.exited);
            // Success is 1 here, whereas on(), off(), clr() and the text writers return 0.
            EXPECT_EQ(ret, 1);
            EXPECT_EQ(xp, c.x_pos);
            EXPECT_EQ(yp, c.y_pos);
        }
    }
}

// ---- Text output ----------------------------------------------------------------

TEST(WinPuts, LongTextOnTheLastInnerRow) {
    // 46 letters from the start of the last inner row of (16, 10)-(59, 12):
    // puts stops before the last inner cell, putscolor writes it and moves
    // below the inner area.
    struct long_case {
        // The one inner row has 42 cells, columns 17..58. puts fills 41 and rests on the last one,
        // while putscolor fills 42. Its expected cursor (17, 11) is simply where setxy put it, as
        // putscolor keeps a position of its own.
        const char* name;
        bool colour;
        int shown;  // cells written from column 17
        int x_pos, y_pos;
        int attr;
    };
    const long_case cases[] = {
        {"puts", false, 41, 58, 11, 0x4F},
        {"putscolor", true, 42, 17, 11, 0x1E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run([&] {
            win w(" Процесс "_866, 16, 10, 59, 12, 15, 4, 1);
            w.on();
            auto before = con_snap();
            w.setxy(0, 0);
            const std::string s = letters(46);
            // Both return 0 although part of the 46 letters was dropped, so the result does not
            // tell a caller that the text was cut.
            EXPECT_EQ(c.colour ? w.putscolor(14, 1, s.c_str()) : w.puts(s.c_str()), 0);
            EXPECT_EQ(tk::text(17, 16 + c.shown, 11), s.substr(0, static_cast<std::size_t>(c.shown)));
            EXPECT_EQ(changed_cells(before, con_snap()), tk::cells_of_row(17, 16 + c.shown, 11));
            EXPECT_TRUE(tk::row_attr(17, 16 + c.shown, 11, c.attr));
            EXPECT_EQ(w.X_pos, c.x_pos);
            EXPECT_EQ(w.Y_pos, c.y_pos);
        });
    }
}

// The stop before the last inner cell does not hold for the first character of a call. One call
// with 42 letters would write 41 of them; 42 calls with one letter each fill the row to its end.
TEST(WinPuts, FirstCharacterOfACallIsAlwaysWritten) {
    run([] {
        win w(" Процесс "_866, 16, 9, 59, 11, 15, 4, 1);
        w.on();
        auto before = con_snap();
        w.setxy(0, 0);
        const std::string s = letters(42);
        for (char c : s) {
            const char one[2] = {c, 0};
            w.puts(one);
        }
        EXPECT_EQ(tk::text(17, 58, 10), s);
        EXPECT_EQ(changed_cells(before, con_snap()), tk::cells_of_row(17, 58, 10));
        // The letter in the last cell wrapped the cursor onto the frame row. Since the next call
        // writes there, a caller sending text in small pieces has to move the cursor back inside
        // in time.
        EXPECT_EQ(w.X_pos, 17);
        EXPECT_EQ(w.Y_pos, 11);
        w.puts("#");  // the 43rd lands on the bottom frame row
        EXPECT_EQ(ch(17, 11), '#');
    });
}

TEST(WinPuts, NewlineAndWrapContinueAtTheFirstInnerColumn) {
    // The wrap comes as soon as the last inner column is written, not when the next character
    // arrives. So "abc" from column 17 already leaves the cursor at (11, 7), with nothing yet on
    // that row.
    struct puts_case {
        const char* name;
        int x, y;
        const char* s;
        std::vector<std::pair<int, std::string>> rows;  // row 6..9, inner columns 11..19
        int x_pos, y_pos;
    };
    // Window (10, 5)-(20, 10): inner columns 11..19, rows 6..9.
    const puts_case cases[] = {
        {"newline", 2, 1, "ab\ncd", {{7, "  ab     "}, {8, "cd       "}}, 13, 8},
        {"newline first", 4, 0, "\nxy", {{6, "         "}, {7, "xy       "}}, 13, 7},
        {"wrap at the right frame", 6, 0, "abcdef", {{6, "      abc"}, {7, "def      "}}, 14, 7},
        {"exactly to the row end", 6, 0, "abc", {{6, "      abc"}, {7, "         "}}, 11, 7},
        {"stops below the inner area", 0, 2, "a\nb\nc\nd", {{8, "a        "}, {9, "b        "}}, 11, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run([&] {
            win w("", 10, 5, 20, 10, 7, 1, 1);
            w.on();
            w.setxy(c.x, c.y);
            w.puts(c.s);
            for (const auto& [y, t] : c.rows) EXPECT_EQ(tk::text(11, 19, y), t) << "row " << y;
            // In the case that runs out of rows, the newline after "b" moves to row 10, the bottom
            // frame. "c" is not the first character of its call, so it is dropped and the frame
            // stays whole.
            expect_frame(w);
            EXPECT_EQ(w.X_pos, c.x_pos);
            EXPECT_EQ(w.Y_pos, c.y_pos);
        });
    }
}

TEST(WinPuts, FollowingCallResumesWhereTheLastStopped) {
    run([] {
        win w("", 10, 5, 20, 10, 7, 1, 1);
        w.on();
        w.setxy(0, 0);
        w.puts("ab");
        w.puts("cd");
        EXPECT_EQ(tk::text(11, 14, 6), "abcd");
        EXPECT_EQ(w.X_pos, 15);
    });
}

TEST(WinPutscolor, LeavesTheWindowCursorAlone) {
    // The farewell window: the later text, with one leading newline, lands
    // above the earlier one, which has two.
    run([] {
        win w("", 20, 7, 50, 15, 2, 4, 1);
        w.on();
        w.setxy(0, 1);
        w.puts("        До свидания!\n"_866);
        w.puts("\n        Работа окончена"_866);
        EXPECT_EQ(w.X_pos, 44);
        EXPECT_EQ(w.Y_pos, 11);
        // Both coloured texts start from the window cursor in row 11, not from each other's end.
        // Two newlines lead to row 13 and the single one in the next call to row 12, so the later
        // call fills the row between.
        EXPECT_EQ(w.putscolor(14, 4, "\n\n    -- Thanx for using --"), 0);
        w.putscolor(15, 4, "\n   Gub's Count, версия 1.3"_866);
        EXPECT_EQ(w.X_pos, 44);
        EXPECT_EQ(w.Y_pos, 11);
        EXPECT_EQ(tk::text(21, 49, 9), pad("        До свидания!", 29));
        EXPECT_EQ(tk::text(21, 49, 11), pad("        Работа окончена", 29));
        EXPECT_EQ(tk::text(21, 49, 12), pad("   Gub's Count, версия 1.3", 29));
        EXPECT_EQ(tk::text(21, 49, 13), pad("    -- Thanx for using --", 29));
        EXPECT_TRUE(tk::row_attr(21, 46, 12, 0x4F));
        EXPECT_TRUE(tk::row_attr(21, 45, 13, 0x4E));
        // The whole inner row is still in the window's own colour, 2 on 4: the newlines of the
        // coloured texts started here but recoloured nothing.
        EXPECT_TRUE(tk::row_attr(21, 49, 11, 0x42));
    });
}

// After the second newline the position is row 8, the bottom frame, and "c" is not written. The
// limit is the same as for puts, though putscolor does use the last inner cell.
TEST(WinPutscolor, StopsBelowTheInnerArea) {
    run([] {
        win w("", 10, 5, 20, 8, 7, 1, 1);  // inner rows 6 and 7
        w.on();
        w.setxy(0, 0);
        w.putscolor(14, 1, "a\nb\nc");
        EXPECT_EQ(tk::text(11, 11, 6), "a");
        EXPECT_EQ(tk::text(11, 11, 7), "b");
        expect_frame(w);
    });
}

TEST(WinPut, WritesNothingOnTheLastInnerCellWherePutcolorWritesAndWraps) {
    run([] {
        win w(" Процесс "_866, 16, 10, 59, 12, 15, 4, 1);
        w.on();
        // 16 + 1 + 41 = 58, the last column of the only inner row.
        w.setxy(41, 0);
        ASSERT_EQ(w.X_pos, 58);
        auto before = con_snap();
        // The character is lost, yet the result is 0; the unmoved cursor is the only sign of it.
        EXPECT_EQ(w.put('Q'), 0);
        EXPECT_EQ(con_snap(), before);
        EXPECT_EQ(w.X_pos, 58);
        EXPECT_EQ(w.Y_pos, 11);

        EXPECT_EQ(w.putcolor(14, 0, 'Q'), 0);
        EXPECT_EQ(changed_cells(before, con_snap()), std::vector<int>{11 * 80 + 58});
        EXPECT_EQ(ch(58, 11), 'Q');
        EXPECT_EQ(attr(58, 11), 0x0E);
        // putcolor moves the window cursor, unlike putscolor. From the last inner cell it wraps to
        // the first inner column of the frame row, where the next putcolor overwrites the frame.
        EXPECT_EQ(w.X_pos, 17);
        EXPECT_EQ(w.Y_pos, 12);

        // Below the inner area put still writes nothing, putcolor writes on.
        before = con_snap();
        w.put('R');
        EXPECT_EQ(con_snap(), before);
        w.putcolor(14, 0, 'R');
        EXPECT_EQ(ch(17, 12), 'R');
        EXPECT_EQ(w.X_pos, 18);
    });
}

TEST(WinPut, AdvancesLikePuts) {
    run([] {
        win w("", 10, 5, 20, 10, 7, 1, 1);
        w.on();
        w.setxy(8, 0);
        w.put('a');  // last inner column: wraps
        EXPECT_EQ(ch(19, 6), 'a');
        EXPECT_EQ(attr(19, 6), 0x17);
        EXPECT_EQ(w.X_pos, 11);
        EXPECT_EQ(w.Y_pos, 7);
        // The wrap had already moved to row 7, so this newline goes one further and leaves that
        // row empty. A newline after a full row thus costs a blank line.
        w.put('\n');
        EXPECT_EQ(w.X_pos, 11);
        EXPECT_EQ(w.Y_pos, 8);
        EXPECT_EQ(ch(11, 7), ' ');
    });
}

// Every text writer hands its change to the backend before it returns (which
// then shows it once it is due), not at the next key wait: during long work
// there is none. Each writer writes at the first inner cell of a shown
// window, and the backend must have been told of a page holding it.
TEST(WinText, EveryWriterHandsItsChangeOnAtOnce) {
    struct telling_backend : test_backend {
        std::vector<std::uint8_t> told;  // the page last handed to changed()
        // Takes a copy, so the test can read the page after the call has returned.
        void changed(con_page page, const con_cursor&) override { told.assign(page.begin(), page.end()); }
    };
    struct writer {
        const char* name;
        std::function<void(win&)> write;
    };
    const writer writers[] = {
        {"put_c", [](win&) { put_c(11, 6, 'Q', 0x1E); }},
        {"put_s", [](win&) { put_s(11, 6, "Q", 0x1E); }},
        {"puts", [](win& w) { w.puts("Q"); }},
        {"putscolor", [](win& w) { w.putscolor(14, 1, "Q"); }},
        {"put", [](win& w) { w.put('Q'); }},
        {"putcolor", [](win& w) { w.putcolor(14, 1, 'Q'); }},
    };
    for (const writer& c : writers) {
        SCOPED_TRACE(c.name);
        // A new backend for each writer, so a page handed over by the previous one cannot satisfy
        // the check.
        telling_backend b;
        run(b, [&] {
            win w("", 10, 5, 30, 10, 14, 1, 1);
            w.on();
            // on() clears the inside, so any page handed over before this call holds a blank in
            // the cell. A 'Q' found there can only come from the writer.
            c.write(w);
            ASSERT_EQ(b.told.size(), static_cast<std::size_t>(CON_PAGE_BYTES));
            // Two bytes a cell with the character first: cell 6 * 80 + 11 = 491 has its character
            // at byte 982.
            EXPECT_EQ(b.told[(6 * 80 + 11) * 2], 'Q');
        });
    }
}

TEST(WinYesNo, WaitsForYOrNAndAnswersInTheWindow) {
    struct yes_no_case {
        const char* name;
        std::vector<std::uint16_t> keys;
        int result;
        const char* answer;
    };
    // clang-format off
    const yes_no_case cases[] = {
        {"y", {key::for_char('y')}, 1, "Да"},
        {"Y", {key::for_char('Y')}, 1, "Да"},
        {"n", {key::for_char('n')}, 0, "Нет"},
        {"N", {key::for_char('N')}, 0, "Нет"},
        {"others ignored",
         {key::for_char('x'), key::enter, key::esc, key::left, key::for_char(0xAD) /* н */, key::for_char('N')},
         0, "Нет"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_backend b;
        for (auto k : c.keys) b.key(k);
        run(b, [&] {
            win w("", 10, 5, 20, 10, 7, 1, 1);
            w.on();
            w.setxy(1, 1);
            auto shown = con_snap();
            EXPECT_EQ(w.yes_no(), c.result);
            const std::string answer = c.answer;
            // Given in screen cells, since the length of the UTF-8 answer would count two bytes
            // for each Cyrillic letter. From column 12 the answer ends at 13 or 14, and the cursor
            // stops right behind it.
            const int len = c.result ? 2 : 3;
            EXPECT_EQ(tk::text(12, 11 + len, 7), answer);
            EXPECT_EQ(changed_cells(shown, con_snap()), tk::cells_of_row(12, 11 + len, 7));
            EXPECT_EQ(w.X_pos, 12 + len);
        });
        // Each queued key was read, so the ignored ones were consumed and did not end the question
        // early.
        EXPECT_EQ(b.batches_left(), 0u);
        // Nothing is shown while the other keys are read.
        for (std::size_t i = 1; i < b.waits.size(); ++i)
            EXPECT_EQ(changed_cells(b.waits[0], b.waits[i]), std::vector<int>{});
    }
}
