// SPDX-License-Identifier: MIT
// The console core (cells, cursor, keys, standard output) and the screen and
// keyboard helpers of my.h.
#include "tests/unit/toolkit_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "console/keys.h"
#include "include/my.h"

using tk::attr;
using tk::ch;
using tk::changed_cells;
using tk::run;
using tk::run_ending;

// ---- Direct cell writes ---------------------------------------------------

struct cell_case {
    // Zero-based and deliberately free to lie outside the screen: only the cell number computed
    // from both decides whether anything is written.
    int x, y;
    int cell;  // cell number written, -1: none
};

// The cell is y * 80 + x, and only that result is checked against 0..1999. So (85, 2) writes cell
// 245 in row 3, (-1, 1) writes cell 79 at the end of row 0, and (80, 24) gives 2000 and writes
// nothing.
TEST(PutC, CellNumberIsRowTimes80PlusColumn) {
    // clang-format off
    const cell_case cases[] = {
        {0, 0, 0},       {79, 0, 79},      {80, 0, 80},      // past column 79: next row
        {85, 2, 245},    {-1, 1, 79},      {0, 24, 1920},
        {79, 24, 1999},  {160, 0, 160},    {-80, 3, 160},
        {80, 24, -1},    {0, 25, -1},      {-1, 0, -1},      // outside 0..1999: no effect
        {0, -1, -1},     {3000, 0, -1},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "put_c(" << c.x << ", " << c.y << ")");
        run([&] {
            tk::fill_pattern();
            auto before = con_snap();
            // The return value is 0 for a dropped write as well, so a caller cannot tell from it
            // whether the cell existed.
            EXPECT_EQ(put_c(c.x, c.y, 'Z', 0x12B4), 0);
            auto diff = changed_cells(before, con_snap());
            if (c.cell < 0) {
                EXPECT_TRUE(diff.empty());
            } else {
                // Comparing the whole list proves that the intended cell changed and that no
                // neighbour did.
                EXPECT_EQ(diff, std::vector<int>{c.cell});
                // A cell takes two bytes of the page, the character and then the attribute: cell
                // 245 is at bytes 490 and 491.
                EXPECT_EQ(con().page[c.cell * 2], 'Z');
                EXPECT_EQ(con().page[c.cell * 2 + 1], 0xB4);  // low byte of the colour, blink bit too
            }
        });
    }
}

TEST(PutC, NeverMovesTheConsoleCursor) {
    run([] {
        // gotoxy, wherex and wherey count from 1, while put_c and put_s count from 0. Mixing the
        // two systems puts text one cell off.
        gotoxy(7, 9);
        put_c(10, 10, 'a', 7);
        put_s(0, 0, "abc", 7);
        EXPECT_EQ(wherex(), 7);
        EXPECT_EQ(wherey(), 9);
    });
}

TEST(PutS, RunsOnAlongTheCellNumbers) {
    run([] {
        tk::fill_pattern();
        auto before = con_snap();
        // Eight characters from column 75 fill cells 315 to 319, the end of row 3, and go on in
        // cells 320 to 322, the start of row 4.
        put_s(75, 3, "ABCDEFGH", 0x1E);
        auto expect = tk::cells_of_row(75, 79, 3);
        for (int x = 0; x <= 2; ++x) expect.push_back(4 * 80 + x);
        EXPECT_EQ(changed_cells(before, con_snap()), expect);
        EXPECT_EQ(tk::text(75, 79, 3), "ABCDE");
        EXPECT_EQ(tk::text(0, 2, 4), "FGH");
        EXPECT_TRUE(tk::row_attr(75, 79, 3, 0x1E));
        EXPECT_TRUE(tk::row_attr(0, 2, 4, 0x1E));
    });
}

TEST(PutS, EmptyStringWritesNothing) {
    run([] {
        tk::fill_pattern();
        auto before = con_snap();
        put_s(10, 10, "", 0x1E);
        EXPECT_TRUE(changed_cells(before, con_snap()).empty());
    });
}

TEST(PutS, PartPastTheLastCellIsDropped) {
    run([] {
        tk::fill_pattern();
        auto before = con_snap();
        put_s(78, 24, "WXYZ", 0x2F);
        // 24 * 80 + 78 is 1998, so W and X take the last two cells. Y and Z neither scroll the
        // page nor return to its top, unlike text written with con_puts.
        EXPECT_EQ(changed_cells(before, con_snap()), (std::vector<int>{1998, 1999}));
        EXPECT_EQ(tk::text(78, 79, 24), "WX");
    });
}

// ---- Desktop and cursor shapes ----------------------------------------------

TEST(ShowDesktop, ShadesEveryCellAndHomesTheCursor) {
    run([] {
        tk::fill_pattern();
        // Moves the cursor away from the corner first; otherwise the check for (1, 1) below could
        // pass without ShowDesktop having moved it.
        gotoxy(40, 13);
        ShowDesktop();
        for (int n = 0; n < CON_CELLS; ++n) {
            // Asserted rather than expected, so that a wrong fill stops at its first cell instead
            // of reporting up to 2000 failures.
            ASSERT_EQ(con().page[2 * n], 0xB0) << "cell " << n;
            ASSERT_EQ(con().page[2 * n + 1], 0x71) << "cell " << n;
        }
        EXPECT_EQ(wherex(), 1);
        EXPECT_EQ(wherey(), 1);
    });
}

TEST(CursorShape, HiddenIsLines1To0AndVisibleIs7To8) {
    run([] {
        HideCursor();
        // A start line below the end line leaves no scan line to draw; that is how the hidden
        // state is stored.
        EXPECT_EQ(con().cur_start, 1);
        EXPECT_EQ(con().cur_end, 0);
        EXPECT_FALSE(con_cursor_visible());
        ShowCursor();
        EXPECT_EQ(con().cur_start, 7);
        EXPECT_EQ(con().cur_end, 8);
        EXPECT_TRUE(con_cursor_visible());
    });
}

// ---- Console cursor, clearing, repeat writes --------------------------------

TEST(Gotoxy, OffScreenPositionsAreIgnored) {
    // Valid positions are 1..80 by 1..25. Each row breaks at least one limit, and one bad
    // coordinate is enough to have the whole call ignored: {81, 1} must not move the row either.
    const int bad[][2] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-5, -5}, {81, 26}, {40, 100}};
    for (const auto& p : bad) {
        SCOPED_TRACE(::testing::Message() << "gotoxy(" << p[0] << ", " << p[1] << ")");
        run([&] {
            gotoxy(10, 5);
            gotoxy(p[0], p[1]);
            EXPECT_EQ(wherex(), 10);
            EXPECT_EQ(wherey(), 5);
        });
    }
    // The two extreme corners are accepted, so the limits themselves belong to the valid range.
    run([] {
        gotoxy(80, 25);
        EXPECT_EQ(wherex(), 80);
        EXPECT_EQ(wherey(), 25);
        gotoxy(1, 1);
        EXPECT_EQ(wherex(), 1);
        EXPECT_EQ(wherey(), 1);
    });
}

TEST(Clrscr, FillsWithTheTextAttributeAndHomesTheCursor) {
    run([] {
        tk::fill_pattern();
        gotoxy(40, 12);
        // clrscr takes its colour from here, not from the cells it clears; the loop below finds
        // this value in every attribute byte.
        textattr(0x1E);
        clrscr();
        for (int n = 0; n < CON_CELLS; ++n) {
            ASSERT_EQ(con().page[2 * n], ' ') << "cell " << n;
            ASSERT_EQ(con().page[2 * n + 1], 0x1E) << "cell " << n;
        }
        EXPECT_EQ(wherex(), 1);
        EXPECT_EQ(wherey(), 1);
    });
}

TEST(RepeatWrite, RunsRowAfterRowFromTheCursorWhichStays) {
    run([] {
        tk::fill_pattern();
        auto before = con_snap();
        gotoxy(78, 1);
        // Column 78 counted from 1 is cell 77, so five characters cover 77 to 81, the last two of
        // them in the next row.
        con_repeat_char('#', 0x4F, 5);
        EXPECT_EQ(changed_cells(before, con_snap()), (std::vector<int>{77, 78, 79, 80, 81}));
        EXPECT_EQ(ch(0, 1), '#');
        EXPECT_EQ(attr(0, 1), 0x4F);
        EXPECT_EQ(wherex(), 78);
        EXPECT_EQ(wherey(), 1);

        // A new snapshot is needed, or the five cells written above would appear in the second
        // difference too.
        before = con_snap();
        gotoxy(80, 25);
        con_repeat_char('#', 0x4F, 3);  // only the last cell exists
        EXPECT_EQ(changed_cells(before, con_snap()), (std::vector<int>{1999}));
    });
}

TEST(RectangleClear, FillsTheInclusiveRectangleOnly) {
    run([] {
        tk::fill_pattern();
        auto before = con_snap();
        // The arguments are left, top, right and bottom, counted from 0 with both ends included:
        // columns 2..4 of rows 1..3, nine cells from 82 to 244.
        con_clear_rect(2, 1, 4, 3, 0x2F);
        std::vector<int> expect;
        for (int y = 1; y <= 3; ++y)
            for (int x = 2; x <= 4; ++x) expect.push_back(y * 80 + x);
        EXPECT_EQ(changed_cells(before, con_snap()), expect);
        for (int n : expect) {
            EXPECT_EQ(con().page[2 * n], ' ');
            EXPECT_EQ(con().page[2 * n + 1], 0x2F);
        }
    });
}

// ---- Keys ---------------------------------------------------------------------

TEST(Keys, AWaitingKeySatisfiesKbhitAndIsConsumedByTheRead) {
    {
        test_backend b;
        // The empty batch after the key is for the last kbhit, which finds the queue empty and
        // polls once more. batches_left being 0 afterwards shows that it did.
        b.key(key::for_char('a')).type_ahead({});
        run(b, [] {
            EXPECT_NE(kbhit(), 0);
            EXPECT_NE(kbhit(), 0);  // looking does not take it
            EXPECT_EQ(getch(), 'a');
            EXPECT_EQ(kbhit(), 0);
        });
        EXPECT_EQ(b.batches_left(), 0u);
    }
    {
        test_backend b;
        b.key(key::for_char('a')).type_ahead({});
        run(b, [] {
            EXPECT_NE(kbhit(), 0);
            // Unlike getch, this read gives the whole key word, scan code 1Eh in the high byte and
            // the character 61h in the low one, and takes it in one call.
            EXPECT_EQ(con_key_read(), 0x1E61);
            EXPECT_EQ(kbhit(), 0);
        });
    }
}

TEST(Keys, KbhitNeverWaits) {
    test_backend b;
    // Each kbhit on an empty queue uses up one batch, so the two empty ones answer the first two
    // calls with 0 and the third call finds q.
    b.type_ahead({}).type_ahead({}).key(key::for_char('q'));
    run(b, [] {
        EXPECT_EQ(kbhit(), 0);
        EXPECT_EQ(kbhit(), 0);
        EXPECT_NE(kbhit(), 0);
        EXPECT_EQ(getch(), 'q');
    });
}

TEST(Getch, GivesTheCharacterOrZeroThenTheScanCode) {
    struct getch_case {
        const char* name;
        // The low byte decides how many codes follow. Cyrillic 86h is a character and comes as one
        // code, while F12 has a zero low byte and comes as 0 and then 86h.
        std::uint16_t word;
        std::vector<int> codes;
    };
    const getch_case cases[] = {
        {"letter", key::for_char('x'), {'x'}},
        {"Enter", key::enter, {0x0D}},
        {"Esc", key::esc, {0x1B}},
        {"Ctrl+C is an ordinary code", key::ctrl_c, {0x03}},
        {"Cyrillic", key::for_char(0x86), {0x86}},
        {"Left", key::left, {0, 0x4B}},
        {"Up", key::up, {0, 0x48}},
        {"F1", key::f(1), {0, 0x3B}},
        {"F12", key::f(12), {0, 0x86}},
        {"Alt+X", key::alt('x'), {0, 0x2D}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_backend b;
        // Nothing else is typed until the two codes have been read.
        b.key(c.word).type_ahead({}).key(key::for_char('z'));
        run(b, [&] {
            for (std::size_t i = 0; i < c.codes.size(); ++i) {
                if (i > 0) {
                    // Between the two reads of an extended key the second half counts as a waiting
                    // key, although the backend has delivered nothing more.
                    EXPECT_NE(kbhit(), 0);  // the scan code is still waiting
                }
                EXPECT_EQ(getch(), c.codes[i]);
            }
            // Reading z next shows that the key gave exactly the listed codes, with no scan code
            // left behind.
            EXPECT_EQ(getch(), 'z');
        });
        EXPECT_EQ(b.batches_left(), 0u);
    }
}

TEST(Kbhit, WaitingBreakKeyEndsTheProgramAsInterrupted) {
    const std::uint16_t breaks[] = {key::ctrl_c, key::word(0, 0) /* Ctrl+Break */};
    for (auto w : breaks) {
        SCOPED_TRACE(w);
        test_backend b;
        b.key(w);
        // Shows that kbhit itself ended the program: control must not come back to the statement
        // after it.
        bool returned = false;
        auto r = run_ending(b, [&] {
            kbhit();
            returned = true;
        });
        EXPECT_FALSE(returned);
        EXPECT_TRUE(r.exited);
        EXPECT_TRUE(r.interrupted);
    }
}

TEST(Kbhit, BreakKeyCountsOnlyOnceItIsNext) {
    test_backend b;
    // Both keys arrive in one batch. The first kbhit sees a and returns normally; only after getch
    // has taken it is Ctrl+C at the front, and the second kbhit ends the program.
    b.type_ahead({key::for_char('a'), key::ctrl_c});
    auto r = run_ending(b, [] {
        EXPECT_NE(kbhit(), 0);
        EXPECT_EQ(getch(), 'a');
        kbhit();
    });
    EXPECT_TRUE(r.interrupted);
}

// Keys typed while the backend could not show the page (a terminal too
// small for it) never reach the program; a break key among them still ends it.
TEST(Keys, TypedBlindAreThrownAway) {
    const std::uint16_t a = key::for_char('a'), x = key::for_char('x');
    struct blind_case {
        const char* what;
        std::vector<std::uint16_t> blind;  // one batch typed blind
        bool interrupted;
    };
    const blind_case cases[] = {
        {"a letter", {a}, false},
        {"Enter, a digit, an extended key", {key::enter, key::for_char('3'), key::left}, false},
        {"nothing", {}, false},
        {"Ctrl+C among other keys", {a, key::ctrl_c, x}, true},
        {"Ctrl+Break", {key::word(0, 0)}, true},
    };
    // The reads of the console: each meets the blind batch first and then,
    // unless it was interrupted, sees x alone.
    struct read_case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; that is
        // why they spell out the x key again instead of using the local constant.
        void (*read)();
    };
    const read_case reads[] = {
        {"getch", [] { EXPECT_EQ(getch(), 'x'); }},
        {"key word read", [] { EXPECT_EQ(con_key_read(), key::for_char('x')); }},
        {"kbhit",
         [] {
             // This call polls the blind batch, throws it away and returns 0 without waiting; the
             // next one polls again and finds x.
             EXPECT_EQ(kbhit(), 0);
             EXPECT_NE(kbhit(), 0);
             EXPECT_EQ(getch(), 'x');
         }},
    };
    for (const auto& rd : reads)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(rd.name) + ": " + c.what);
            test_backend b;
            b.blind(c.blind).key(x);
            bool returned = false;
            auto r = run_ending(b, [&] {
                rd.read();
                returned = true;
            });
            EXPECT_EQ(r.interrupted, c.interrupted);
            EXPECT_EQ(returned, !c.interrupted);
            // An interruption comes while the blind batch is handled, so the batch with x is still
            // unread. Otherwise both batches have been used.
            EXPECT_EQ(b.batches_left(), c.interrupted ? 1u : 0u);
        }
}

TEST(Pause, DiscardsTheKeyAndEverythingTypedAhead) {
    struct pause_case {
        const char* name;
        std::vector<std::vector<std::uint16_t>> before;  // batches seen by the wait
    };
    const pause_case cases[] = {
        {"one key", {{key::for_char('a')}}},
        {"several keys during the wait",
         {{}, {}, {key::for_char('a'), key::for_char('b'), key::enter, key::for_char('c')}}},
        {"an extended key", {{key::left}}},
        {"an extended key among others", {{key::f(1), key::for_char('a'), key::down}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_backend b;
        for (const auto& batch : c.before) b.type_ahead(batch);
        // The empty batch answers the kbhit after pause, and x stands for a key typed later, which
        // must not be discarded with the rest.
        b.type_ahead({}).key(key::for_char('x'));
        run(b, [] {
            pause();
            // Zero means that nothing is left of the batch that ended the wait, neither the keys
            // behind the first nor the scan code of an extended key.
            EXPECT_EQ(kbhit(), 0);
            EXPECT_EQ(getch(), 'x');
        });
        EXPECT_EQ(b.batches_left(), 0u);
    }
}

// ---- Standard output ------------------------------------------------------------

TEST(StandardOutput, WritesAtTheCursorKeepingCellAttributes) {
    run([] {
        tk::fill_pattern();
        auto before = con_snap();
        // Column 3 of row 2, counted from 1, is cell 80 + 2, hence cells 82 and 83 below.
        gotoxy(3, 2);
        con_puts("Hi"_866);
        auto after = con_snap();
        EXPECT_EQ(changed_cells(before, after), (std::vector<int>{82, 83}));
        EXPECT_EQ(tk::text(2, 3, 1), "Hi");
        // con_puts replaces only the character bytes; the colours come from what was on the page
        // before, so text takes on its background.
        EXPECT_EQ(attr(2, 1), before.attr(2, 1));
        EXPECT_EQ(attr(3, 1), before.attr(3, 1));
        EXPECT_EQ(wherex(), 5);
        EXPECT_EQ(wherey(), 2);

        con_printf("%d", 42);
        EXPECT_EQ(tk::text(4, 5, 1), "42");
        EXPECT_EQ(wherex(), 7);
    });
}

TEST(StandardOutput, WrapsAtTheRowEndAndBreaksLines) {
    run([] {
        tk::fill_pattern();
        gotoxy(79, 1);
        con_puts("abc");
        EXPECT_EQ(tk::text(78, 79, 0), "ab");
        EXPECT_EQ(tk::text(0, 0, 1), "c");
        EXPECT_EQ(wherex(), 2);
        EXPECT_EQ(wherey(), 2);

        gotoxy(5, 5);
        // The newline does both jobs, next row and first column, so b lands at column 0 and not
        // below the a. The cursor then stands one past it, at (2, 6).
        con_puts("a\nb");
        EXPECT_EQ(tk::text(4, 4, 4), "a");
        EXPECT_EQ(tk::text(0, 0, 5), "b");
        EXPECT_EQ(wherex(), 2);
        EXPECT_EQ(wherey(), 6);
    });
}

TEST(StandardOutput, ScrollsUpPastTheLastCell) {
    run([] {
        tk::fill_pattern();
        auto before = con_snap();
        gotoxy(80, 25);
        // Writing A into the last cell makes the page scroll, which carries A up to row 23; B then
        // opens the new bottom row.
        con_puts("AB");
        // Every row moved up one; the last cell's character went up with it.
        for (int y = 0; y < 23; ++y) ASSERT_EQ(con_snap().row(y), before.row(y + 1)) << "row " << y;
        // Compared as text and without column 79, because the last cell of the old bottom row had
        // already become A when the row moved up.
        EXPECT_EQ(tk::text(0, 78, 23), before.text(0, 78, 24));
        EXPECT_EQ(tk::text(79, 79, 23), "A");
        EXPECT_EQ(tk::text(0, 0, 24), "B");
        // The row brought in by the scroll is blank after B; none of the old bottom row's
        // characters may remain in it.
        EXPECT_EQ(tk::text(1, 79, 24), std::string(79, ' '));
        EXPECT_EQ(wherex(), 2);
        EXPECT_EQ(wherey(), 25);
    });
}
