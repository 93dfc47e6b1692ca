// SPDX-License-Identifier: MIT
// Number entry: the count N read as digits echoed at the console cursor.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/test_access.h"
#include "console/testing/test_backend.h"
#include "program/gub_isp.h"

namespace {

// The entry strip of the run loop: columns 18..57 of row 13 (0-based), light
// red on black, with the console cursor on its first cell.
constexpr int kStripX = 18, kStripY = 13, kStrip = 0x0C;

std::vector<std::uint16_t> typed(const std::string& s) {
    std::vector<std::uint16_t> out;
    for (unsigned char c : s) out.push_back(key::for_char(c));
    return out;
}

std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::uint16_t> kEnter = {key::enter};

struct entry {
    con_run_result run;
    con_snapshot before;  // the screen as get_keys found it
    con_snapshot after;
    std::size_t keys_left;
};

// Runs get_keys on the strip with one batch per key; colours, when given,
// are the attributes of the strip's first cells.
entry enter_keys(const std::vector<std::uint16_t>& keys, const std::vector<std::uint8_t>& colours = {}) {
    test_backend b;
    for (auto k : keys) b.key(k);
    entry e;
    e.run = con_test_run(b, [&] {
        con_clear_rect(0, 0, 79, 24, 0x1A);
        con_clear_rect(kStripX, kStripY, kStripX + 39, kStripY, kStrip);
        for (std::size_t i = 0; i < colours.size(); ++i)
            con_for_tests().page[(kStripY * CON_COLS + kStripX + static_cast<int>(i)) * 2 + 1] = colours[i];
        con_set_cursor_shape(1, 0);  // the run loop hides it before
        gotoxy(kStripX + 1, kStripY + 1);
        e.before = con_snap();
        return get_keys();
    });
    e.after = con_snap();
    e.keys_left = b.batches_left();
    return e;
}

// The screen is the one before with text written from the strip's start in
// the attributes already there, and nothing else changed.
::testing::AssertionResult shows_only(const entry& e, const std::string& text) {
    con_snapshot want = e.before;
    for (std::size_t i = 0; i < text.size(); ++i)
        want.page[(kStripY * CON_COLS + kStripX + static_cast<int>(i)) * 2] =
            static_cast<std::uint8_t>(text[i]);
    for (int n = 0; n < CON_CELLS; ++n)
        if (want.page[2 * n] != e.after.page[2 * n] || want.page[2 * n + 1] != e.after.page[2 * n + 1])
            return ::testing::AssertionFailure()
                   << "cell (" << n % CON_COLS << ", " << n / CON_COLS << ") differs; strip row: \""
                   << e.after.text(kStripX, kStripX + 41, kStripY) << "\"";
    return ::testing::AssertionSuccess();
}

const std::string kForty = "1234567890123456789012345678901234567890";

struct number_case {
    const char* what;
    std::vector<std::uint16_t> keys;
    std::string echo;
    int result;
};

TEST(NumberEntry, ReadsEchoedDigitsUntilEnter) {
    // clang-format off
    const number_case cases[] = {
        {"digits and a letter", typed("12x3") + kEnter, "123", 123},
        {"Enter before any digit", kEnter + typed("7") + kEnter, "7", 7},
        {"Backspace", typed("12") + std::vector<std::uint16_t>{key::backspace} + typed("3") + kEnter, "123", 123},
        {"other keys", typed("4 -+.a") + std::vector<std::uint16_t>{key::esc, key::tab, key::left, key::f(1)} +
                           typed("2") + kEnter,
         "42", 42},
        {"largest count", typed("32767") + kEnter, "32767", 32767},
        {"one past it", typed("32768") + kEnter, "32768", -32768},
        {"65535", typed("65535") + kEnter, "65535", -1},
        {"65537", typed("65537") + kEnter, "65537", 1},
        {"leading zeros", typed("00012") + kEnter, "00012", 12},
        {"past 32 bits", typed("4294967297") + kEnter, "4294967297", 1},
        // 1234567890...1234567890 wraps to 3460238034 in 32 bits, 2770 in 16.
        {"forty digits", typed(kForty) + kEnter, kForty, 2770},
        {"Alt+B, Alt+N, Alt+M", {key::alt('b'), key::alt('n'), key::alt('m'), key::enter}, "012", 12},
        {"keys without a character and other scan codes",
         {key::alt('n'), key::f(1), key::up, key::alt('x'), key::alt('m'), key::enter}, "12", 12},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        entry e = enter_keys(c.keys);
        EXPECT_FALSE(e.run.exited);
        EXPECT_EQ(e.run.status, c.result);
        EXPECT_TRUE(shows_only(e, c.echo));
        EXPECT_EQ(e.after.cur_x, kStripX + static_cast<int>(c.echo.size()));
        EXPECT_EQ(e.after.cur_y, kStripY);
        EXPECT_TRUE(e.after.cur_visible);
        EXPECT_EQ(e.keys_left, 0u);
    }
}

TEST(NumberEntry, TakesFortyDigitsAndDiscardsTheRestUpToEnter) {
    // The 41st digit and everything after it up to Enter are dropped; the key
    // after Enter is left for whoever reads next.
    entry e = enter_keys(typed(kForty + "9") + typed("x5") + kEnter + typed("7"));
    EXPECT_FALSE(e.run.exited);
    EXPECT_EQ(e.run.status, 2770);
    EXPECT_TRUE(shows_only(e, kForty));
    EXPECT_EQ(e.after.cur_x, kStripX + 40);
    EXPECT_EQ(e.keys_left, 1u);
}

TEST(NumberEntry, ZeroEndsTheProgramWithError) {
    for (const char* digits : {"0", "000", "65536", "4294967296"}) {
        SCOPED_TRACE(digits);
        entry e = enter_keys(typed(digits) + kEnter);
        EXPECT_TRUE(e.run.exited);
        EXPECT_EQ(e.run.status, 1);
        EXPECT_TRUE(shows_only(e, std::string(digits) + "ERROR"));
    }
}

TEST(NumberEntry, EchoKeepsTheColoursOfTheCells) {
    entry e = enter_keys(typed("905") + kEnter, {0x1E, 0x2F, 0x4A});
    EXPECT_EQ(e.run.status, 905);
    EXPECT_TRUE(shows_only(e, "905"));
    EXPECT_EQ(e.after.attr(kStripX, kStripY), 0x1E);
    EXPECT_EQ(e.after.attr(kStripX + 2, kStripY), 0x4A);
}

}  // namespace
