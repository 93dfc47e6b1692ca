// SPDX-License-Identifier: MIT
// The pick-list menu: sizing and refusals, drawing, and choosing with the keys.
#include "tests/unit/toolkit_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "console/cp866.h"
#include "console/keys.h"
#include "include/menu.h"
#include "include/my.h"

using tk::attr;
using tk::ch;
using tk::changed_cells;
using tk::run;
using tk::run_ending;

namespace {

// An attribute byte holds the background in the high half and the text colour in the low half, so
// this is brown (6) on blue (1). The MenuGet cases draw their items in 0x17, grey on the same
// blue, so there only the text colour tells a highlighted item from a plain one.
constexpr int kHighlight = 0x16;

// The program's repeat question: two items of 22 characters at (26, 9), black
// on cyan (19 wraps to 3), frame (26, 9)-(49, 12).
const char* const kYesNo[2] = {
    "          ДА          "_866,
    "          НЕТ         "_866,
};
// Twenty characters, two fewer than the items, so the items set the width of the frame and one
// cell of line stays visible on each side of the title.
const char* const kTitle = " Посчитать еще раз? "_866;
const char* const kThree[3] = {"first", "second", "third"};

menu yes_no_menu() { return menu(kTitle, 26, 9, 2, kYesNo, 0, 19); }

// Index of the item drawn in the highlight on snap, -1 for none, -2 when an
// item row is partly highlighted.
int highlighted(const con_snapshot& snap, const menu& m) {
    // Works on lengths from strlen, since a CP866 string has one byte for each screen cell. Items
    // must not be empty: a length of 0 equals a lit count of 0 and would pass as highlighted. For
    // the repeat question, item 0 is looked up on row 10 in columns 27 to 48.
    int found = -1;
    for (int i = 0; i < m.Count; ++i) {
        const int len = static_cast<int>(std::strlen(m.Text[i]));
        int lit = 0;
        for (int x = m.X1 + 1; x <= m.X1 + len; ++x) lit += snap.attr(x, m.Y1 + 1 + i) == kHighlight;
        if (lit == len) {
            // A second fully lit item is as wrong as a partly lit one, so both give -2 and no test
            // can mistake two bars for one.
            if (found != -1) return -2;
            found = i;
        } else if (lit != 0) {
            return -2;
        }
    }
    return found;
}

}  // namespace

// menu has a deleted copy; the factory above relies on guaranteed elision.
static_assert(!std::is_copy_constructible_v<menu>);

TEST(MenuConstruct, SizesItselfToTheItems) {
    run([] {
        menu m = yes_no_menu();
        EXPECT_EQ(m.X1, 26);
        EXPECT_EQ(m.X2, 49);
        EXPECT_EQ(m.Y1, 9);
        EXPECT_EQ(m.Y2, 12);
        EXPECT_EQ(m.X_pos, 27);
        EXPECT_EQ(m.Y_pos, 10);
        EXPECT_EQ(m.Border, 1);
        EXPECT_EQ(m.Active, 0);
        EXPECT_EQ(m.Color, 0x30);
        EXPECT_EQ(m.Tc, 0);
        // The background is kept as it was passed, 19; only Color above holds the wrapped value,
        // 19 - 16 = 3, in its high half.
        EXPECT_EQ(m.Bc, 19);
        EXPECT_EQ(m.C_pos, 0);
        EXPECT_EQ(m.Count, 2);
        // This compares addresses, not characters: the menu keeps the caller's array and, in
        // Header, the caller's title, so both must outlive it.
        EXPECT_EQ(m.Text, kYesNo);
        EXPECT_EQ(m.Header, kTitle);
        EXPECT_NE(m.P, nullptr);
    });
}

// The right edge is x + longest item + 1 and the bottom is y + count + 1. For the mixed items that
// is 10 + 7 + 1 = 18 and 3 + 3 + 1 = 7. With a count of 0 the items add no width, which leaves a
// frame of two by two cells.
TEST(MenuConstruct, FrameAndSaveAreaFollowTheLongestItem) {
    struct size_case {
        const char* name;
        int x, y, count;
        const char* const* items;
        int x2, y2;
    };
    const char* const mixed[3] = {"ab", "abcdefg", ""};
    const size_case cases[] = {
        {"repeat question", 26, 9, 2, kYesNo, 49, 12},
        {"longest in the middle", 10, 3, 3, mixed, 18, 7},
        {"no items", 10, 3, 0, mixed, 11, 4},
        {"up to column 78 and row 23", 55, 20, 2, kYesNo, 78, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run([&] {
            // Cleared for each case, so that a size left by an earlier allocation cannot satisfy
            // the check below. The save area takes two bytes a cell, character and attribute: the
            // repeat question needs 24 * 4 * 2 = 192.
            tk::alloc_probe::last_size = 0;
            menu m(kTitle, c.x, c.y, c.count, c.items, 7, 1);
            EXPECT_EQ(m.X2, c.x2);
            EXPECT_EQ(m.Y2, c.y2);
            EXPECT_EQ(tk::alloc_probe::last_size,
                      static_cast<std::size_t>((c.x2 - c.x + 1) * (c.y2 - c.y + 1) * 2));
        });
    }
}

TEST(MenuConstruct, RefusedMenuReportsAndStaysUnset) {
    struct refuse_case {
        const char* name;
        int x, y, count;
    };
    // clang-format off
    const refuse_case cases[] = {
        {"frame would end on column 79", 56, 5, 2},  // 56 + 22 + 1 = 79
        {"frame would end on row 24", 10, 21, 2},   // 21 + 2 + 1 = 24
        {"x past 79", 80, 5, 2},
        {"x negative", -1, 5, 2},
        {"y past 24", 10, 25, 2},
        {"y negative", 10, -1, 2},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_backend b;
        // This Enter is bait: it must still be queued after the run, which shows that get() on a
        // refused menu returned without reading a key.
        b.key(key::enter);
        run(b, [&] {
            tk::fill_pattern();
            // gotoxy counts from 1 while the snapshot helpers count from 0, so the 23 characters
            // of the message land in columns 2 to 24 of row 3.
            gotoxy(3, 4);
            auto before = con_snap();
            menu m(kTitle, c.x, c.y, c.count, kYesNo, 0, 19);
            EXPECT_EQ(tk::text(2, 24, 3), "Выход за пределы экрана");
            EXPECT_EQ(changed_cells(before, con_snap()), tk::cells_of_row(2, 24, 3));
            // The message replaces characters only; the attributes of the pattern beneath it stay.
            for (int x = 2; x <= 24; ++x) EXPECT_EQ(attr(x, 3), before.attr(x, 3));
            EXPECT_EQ(wherex(), 3 + 23);  // no line end
            EXPECT_EQ(wherey(), 4);
            EXPECT_EQ(m.P, nullptr);
            // Showing and choosing do nothing; no key is read.
            auto refused = con_snap();
            m.on();
            EXPECT_EQ(m.get(), -1);
            EXPECT_EQ(con_snap(), refused);
        });
        EXPECT_EQ(b.batches_left(), 1u);
    }
}

TEST(MenuConstruct, PlainWindowMayUseColumn79WhereAMenuMayNot) {
    run([] {
        win w("", 56, 5, 79, 8, 0, 19, 1);
        EXPECT_NE(w.P, nullptr);
        menu ok(kTitle, 55, 5, 2, kYesNo, 0, 19);
        EXPECT_NE(ok.P, nullptr);
        EXPECT_EQ(ok.X2, 78);
        // The refusal message is 23 characters long, so this looks at the cells it would fill if
        // printed from the top left corner.
        EXPECT_EQ(tk::text(0, 22, 0), std::string(23, ' '));  // no message
    });
}

TEST(MenuConstruct, AllocationFailureEndsTheProgram) {
    bool returned = false;
    auto r = run_ending([&] {
        // Fixes where the message starts, so its 15 characters fill columns 0 to 14 and leave the
        // cursor at column 15.
        gotoxy(1, 1);
        tk::alloc_failure fail;
        menu m = yes_no_menu();
        // Reached only if the constructor comes back, which it must not do after a failed
        // allocation.
        returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tk::text(0, 14, 0), "error in memory");
    EXPECT_EQ(con().cur_x, 15);  // no line end
}

TEST(MenuOn, DrawsFrameTitleAndItems) {
    run([] {
        tk::fill_pattern();
        // Taken before the menu is built, so the comparison after off() covers construction as
        // well as drawing. The pattern makes any cell that is not restored stand out.
        auto before = con_snap();
        menu m = yes_no_menu();
        m.on();
        EXPECT_EQ(m.Active, 1);
        EXPECT_EQ(tk::text(26, 49, 9), "┌─ Посчитать еще раз? ─┐");
        EXPECT_EQ(tk::text(28, 47, 9), " Посчитать еще раз? ");
        EXPECT_EQ(tk::text(26, 49, 10), "│          ДА          │");
        EXPECT_EQ(tk::text(26, 49, 11), "│          НЕТ         │");
        EXPECT_EQ(tk::text(26, 49, 12), "└──────────────────────┘");
        for (int y = 9; y <= 12; ++y) EXPECT_TRUE(tk::row_attr(26, 49, y, 0x30));
        // on() draws the items plain; the highlight appears only while get() waits for a key.
        EXPECT_EQ(highlighted(con_snap(), m), -1);
        m.off();
        EXPECT_EQ(con_snap(), before);
    });
}

TEST(MenuOn, ItemsUseTheItemColoursFromTheFirstInnerColumn) {
    run([] {
        const char* const items[2] = {"ab", "wxyz"};
        menu m("", 10, 3, 2, items, 14, 9);  // 9 wraps to 1: 1Eh
        EXPECT_EQ(m.Color, 0x1E);
        // Color was worked out in the constructor and does not follow this change. The items take
        // Tc when on() draws them, giving 0x1F, while the frame and the padding keep 0x1E.
        m.Tc = 15;  // items in white from now on, the frame stays yellow
        m.on();
        EXPECT_EQ(tk::text(11, 14, 4), "ab  ");
        EXPECT_EQ(tk::text(11, 14, 5), "wxyz");
        EXPECT_TRUE(tk::row_attr(11, 12, 4, 0x1F));
        // An item colours only its own length: "ab" covers columns 11 and 12, and the rest of the
        // row keeps the window's colour.
        EXPECT_TRUE(tk::row_attr(13, 14, 4, 0x1E));
        EXPECT_TRUE(tk::row_attr(11, 14, 5, 0x1F));
        EXPECT_EQ(attr(10, 4), 0x1E);
        EXPECT_EQ(m.X_pos, 11);  // left at the last item
        EXPECT_EQ(m.Y_pos, 5);
    });
}

TEST(MenuGet, MovesTheHighlightAndPicks) {
    struct get_case {
        const char* name;
        int count;
        std::vector<std::uint16_t> keys;
        int result;
        std::vector<int> lit;  // highlighted item at each wait for a key
    };
    // clang-format off
    const get_case cases[] = {
        {"Enter at once", 2, {key::enter}, 0, {0}},
        {"Down", 2, {key::down, key::enter}, 1, {0, 1}},
        // Three items, so that Space forward (+1) and backward (-1) differ.
        {"Space moves down", 3, {key::space, key::enter}, 1, {0, 1}},
        {"Space twice", 3, {key::space, key::space, key::enter}, 2, {0, 1, 2}},
        {"Up on the first wraps to the last", 3, {key::up, key::enter}, 2, {0, 2}},
        {"Down on the last wraps to the first", 3, {key::down, key::down, key::down, key::enter}, 0, {0, 1, 2, 0}},
        {"Space on the last wraps to the first", 3, {key::space, key::space, key::space, key::enter}, 0, {0, 1, 2, 0}},
        {"Up then Space", 3, {key::up, key::space, key::enter}, 0, {0, 2, 0}},
        {"Up then Down", 3, {key::up, key::up, key::down, key::enter}, 2, {0, 2, 1, 2}},
        {"other keys only redraw", 2,
         {key::down, key::esc, key::for_char('a'), key::for_char('2'), key::f(1), key::left, key::right,
          key::home, key::tab, key::backspace, key::for_char(0xA4) /* д */, key::enter},
         1, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"Alt+H (scan 23h) and Ctrl+Enter do not pick", 2, {key::alt('h'), key::ctrl_enter, key::enter}, 0, {0, 0, 0}},
        // Their character codes equal the scan codes of Up and Down.
        {"H and P do not move", 2, {key::for_char('H'), key::for_char('P'), key::enter}, 0, {0, 0, 0}},
        {"Ctrl+A cancels", 2, {key::down, key::ctrl_a}, -1, {0, 1}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_backend b;
        for (auto k : c.keys) b.key(k);
        // A value no case expects, so a result that was never assigned fails the comparison.
        int result = -9;
        run(b, [&] {
            menu m("", 10, 3, c.count, kThree, 7, 1);
            m.on();
            auto shown = con_snap();
            result = m.get();
            EXPECT_EQ(con_snap(), shown);  // the highlight is gone again
            // A cancelled get() leaves C_pos at the item it started from, here 0, although the
            // highlight had moved on.
            EXPECT_EQ(m.C_pos, result < 0 ? 0 : result);
            // Checked inside the run because highlighted() needs the living menu. The double bound
            // keeps a wrong number of waits from indexing past either list; the size comparison
            // after the run reports it.
            for (std::size_t i = 0; i < b.waits.size() && i < c.lit.size(); ++i)
                EXPECT_EQ(highlighted(b.waits[i], m), c.lit[i]) << "wait " << i;
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(b.waits.size(), c.lit.size());
        EXPECT_EQ(b.batches_left(), 0u);
    }
}

TEST(MenuGet, NextGetStartsAtThePickedItemAndCancelKeepsIt) {
    test_backend b;
    b.keys({key::down, key::enter});  // first get: picks 1
    b.keys({key::up, key::ctrl_a});   // second: starts at 1, cancelled on 0
    b.keys({key::enter});             // third: still starts at 1
    std::vector<int> results;
    std::vector<int> c_pos;
    std::vector<std::size_t> first_wait;
    run(b, [&] {
        menu m = yes_no_menu();
        m.on();
        for (int round = 0; round < 3; ++round) {
            // Noted before get() is called, so it is the index of the first snapshot that this
            // get() will add to the waits.
            first_wait.push_back(b.waits.size());
            results.push_back(m.get());
            c_pos.push_back(m.C_pos);
        }
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(highlighted(b.waits[first_wait[static_cast<std::size_t>(round)]], m),
                      round == 0 ? 0 : 1)
                << "round " << round;
    });
    EXPECT_EQ(results, (std::vector<int>{1, -1, 1}));
    EXPECT_EQ(c_pos, (std::vector<int>{1, 1, 1}));
}

TEST(MenuGet, HighlightCoversTheWholeItemInBrownOnBlue) {
    test_backend b;
    b.key(key::down).enter();
    run(b, [] {
        menu m = yes_no_menu();
        m.on();
        m.get();
    });
    // Must stop the test on failure, since the next line indexes the second wait, the one after
    // Down.
    ASSERT_EQ(b.waits.size(), 2u);
    const auto& s = b.waits[1];
    EXPECT_EQ(s.text(27, 48, 11), "          НЕТ         ");
    for (int x = 27; x <= 48; ++x) EXPECT_EQ(s.attr(x, 11), kHighlight) << x;
    // The item that was left has its plain colour back, and the frame cells on both sides of the
    // highlighted one are never lit.
    for (int x = 27; x <= 48; ++x) EXPECT_EQ(s.attr(x, 10), 0x30) << x;
    EXPECT_EQ(s.attr(26, 11), 0x30);
    EXPECT_EQ(s.attr(49, 11), 0x30);
}

TEST(MenuGet, CtrlCWhileWaitingEndsTheProgram) {
    test_backend b;
    b.key(key::down).key(key::ctrl_c);
    auto r = run_ending(b, [] {
        menu m = yes_no_menu();
        m.on();
        m.get();
    });
    // Unlike Ctrl+A, which makes get() return -1, Ctrl+C ends the run from within the wait.
    EXPECT_TRUE(r.interrupted);
}

TEST(MenuBoskey, ReadsWaitsOrGivesZero) {
    test_backend b;
    // The order matters: the first look finds nothing, the second finds Enter, and F1 is left for
    // get_key().
    b.type_ahead({}).key(key::enter).key(key::f(1));
    run(b, [] {
        menu m = yes_no_menu();
        // Arguments other than 0 and 1 give 0 and use up neither a look nor a key, or the calls
        // below would be out of step.
        EXPECT_EQ(m.boskey(2), 0);
        EXPECT_EQ(m.boskey(-1), 0);
        EXPECT_EQ(m.boskey(1), 0);  // the empty look
        EXPECT_NE(m.boskey(1), 0);
        // boskey(1) only looked, so Enter is still there to be read: scan code 1Ch in the high
        // byte, character 0Dh in the low one. F1 has no character, so its low byte is 0.
        EXPECT_EQ(m.boskey(0), 0x1C0D);
        EXPECT_EQ(m.get_key(), 0x3B00);
    });
    EXPECT_EQ(b.batches_left(), 0u);
}
