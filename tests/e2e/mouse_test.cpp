// SPDX-License-Identifier: MIT
// The mouse end to end in tmux: reports in each encoding a terminal may send
// (SGR, X10, urxvt) take the program from the welcome to a second count and
// to the farewell, the keys typing only the name and the count; the mouse
// modes are on while the program runs and off after every way out, and the
// reports still arriving at the end never reach the shell.
#include <signal.h>

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/harness/dialogue.h"

namespace {

using namespace e2e;
using namespace e2e::dialogue;

// How a terminal reports a press, a release and a turn of the wheel at a
// cell (0-based).
enum class encoding { sgr, x10, urxvt };
enum class action { press, release, wheel_up, wheel_down };

std::string report(encoding e, action a, int x, int y) {
    int code = a == action::wheel_up ? 64 : a == action::wheel_down ? 65 : 0;
    const std::string cell = std::to_string(x + 1) + ";" + std::to_string(y + 1);
    switch (e) {
    case encoding::sgr:
        return "\033[<" + std::to_string(code) + ";" + cell + (a == action::release ? "m" : "M");
    case encoding::x10:
        if (a == action::release) code = 3;
        return std::string("\033[M") + static_cast<char>(32 + code) + static_cast<char>(33 + x) +
               static_cast<char>(33 + y);
    case encoding::urxvt:
        if (a == action::release) code = 3;
        return "\033[" + std::to_string(32 + code) + ";" + cell + "M";
    }
    return {};
}

std::string click(encoding e, int x, int y) {
    return report(e, action::press, x, y) + report(e, action::release, x, y);
}

// The menu's items, and a cell of the page away from every window.
constexpr int kItemX = 35, kYes = 10, kNo = 11;
constexpr int kAwayX = 5, kAwayY = 20;

bool mouse_on(const session& s) {
    return s.format("#{mouse_any_flag}") == "1" && s.format("#{mouse_sgr_flag}") == "1";
}
bool mouse_off(const session& s) {
    return s.format("#{mouse_any_flag}") == "0" && s.format("#{mouse_sgr_flag}") == "0";
}

struct encoding_case {
    const char* label;
    encoding e;
};
void PrintTo(const encoding_case& c, std::ostream* os) { *os << c.label; }

class MouseEncodings : public ::testing::TestWithParam<encoding_case> {};

// From the welcome to a second count and to the farewell with the mouse,
// the keys typing only the names and the counts.
TEST_P(MouseEncodings, ClicksAndTheWheelLeadThroughTheDialogue) {
    SKIP_WITHOUT_TMUX();
    const encoding e = GetParam().e;
    program p;
    ASSERT_TRUE(p.shows(welcome(), "the welcome"));
    EXPECT_TRUE(mouse_on(p.s)) << "mouse reports are not on while the program runs";
    p.s.bytes(click(e, kAwayX, kAwayY));
    ASSERT_TRUE(p.name("a.txt"));
    ASSERT_TRUE(p.count("5"));
    ASSERT_TRUE(p.shows(note_screen("5"), "the size note"));
    p.s.bytes(click(e, kAwayX, kAwayY));
    ASSERT_TRUE(p.shows(menu_screen("5", 15, 0), "the repeat menu"));

    // The wheel down five times stops on НЕТ; up once, back on ДА.
    for (int i = 0; i < 5; ++i) p.s.bytes(report(e, action::wheel_down, kItemX, kYes));
    ASSERT_TRUE(p.shows(menu_screen("5", 15, 1), "НЕТ after the wheel down five times"));
    p.s.bytes(report(e, action::wheel_up, kItemX, kNo));
    ASSERT_TRUE(p.shows(menu_screen("5", 15, 0), "ДА after the wheel up"));
    // One click on ДА keeps the menu: the wheel still moves its bar.
    p.s.bytes(click(e, kItemX, kYes));
    p.s.bytes(report(e, action::wheel_down, kItemX, kYes));
    ASSERT_TRUE(p.shows(menu_screen("5", 15, 1), "the menu after one click on ДА"));
    // A click on ДА moves the bar there, the second one counts again.
    p.s.bytes(click(e, kItemX, kYes));
    ASSERT_TRUE(p.shows(menu_screen("5", 15, 0), "ДА after a click on it"));
    p.s.bytes(click(e, kItemX, kYes));
    ASSERT_TRUE(p.name("b.txt"));
    ASSERT_TRUE(p.count("2"));
    ASSERT_TRUE(p.shows(note_screen("2"), "the second size note"));
    p.s.bytes(click(e, kAwayX, kAwayY));
    ASSERT_TRUE(p.shows(menu_screen("2", 3, 0), "the second menu"));
    // A click on НЕТ moves the bar, the second one says goodbye.
    p.s.bytes(click(e, kItemX, kNo));
    ASSERT_TRUE(p.shows(menu_screen("2", 3, 1), "НЕТ after a click on it"));
    p.s.bytes(click(e, kItemX, kNo));
    ASSERT_TRUE(p.ended_with(0));
    std::optional<screen> last = p.s.last_page();
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(differences(farewell().p, *last).empty()) << last->dump();
    EXPECT_EQ(compare_with_count(p.file("a.txt"), 5), "");
    EXPECT_EQ(compare_with_count(p.file("b.txt"), 2), "");
    EXPECT_TRUE(mouse_off(p.s)) << "mouse reports left on after the farewell";
}

INSTANTIATE_TEST_SUITE_P(Terminals, MouseEncodings,
                         ::testing::Values(encoding_case{"Sgr", encoding::sgr},
                                           encoding_case{"X10", encoding::x10},
                                           encoding_case{"Urxvt", encoding::urxvt}),
                         [](const auto& info) { return std::string(info.param.label); });

// Every way out turns the mouse reports off: an error exit (the name that
// cannot be created, its message ended by a click) and a terminating signal
// (the farewell above; a stop and fg with the shell's job control).
TEST(MouseModes, OffAfterEveryWayOut) {
    SKIP_WITHOUT_TMUX();
    {
        SCOPED_TRACE("an error exit");
        program p;
        ASSERT_TRUE(p.past_welcome());
        ASSERT_TRUE(p.name(""));
        ASSERT_TRUE(p.s.wait_for_text(kCreateError)) << p.s.capture().dump();
        EXPECT_TRUE(mouse_on(p.s));
        p.s.bytes(click(encoding::sgr, kAwayX, kAwayY));
        ASSERT_TRUE(p.ended_with(1));
        EXPECT_TRUE(mouse_off(p.s));
    }
    {
        SCOPED_TRACE("SIGTERM");
        program p;
        ASSERT_TRUE(p.shows(welcome(), "the welcome"));
        EXPECT_TRUE(mouse_on(p.s));
        p.s.signal(SIGTERM);
        ASSERT_TRUE(p.ended_with(128 + SIGTERM));
        EXPECT_TRUE(mouse_off(p.s));
    }
}

// A choosing click with more right behind it, as a hasty user's clicks
// come (twenty; and more than the program reads at once): the program ends at the
// first, and none of the others is left for the shell: the line after the
// program holds its exit alone.
TEST(MouseModes, ClicksAfterTheChoiceNeverReachTheShell) {
    SKIP_WITHOUT_TMUX();
    for (int more : {20, 200}) {
        SCOPED_TRACE(std::to_string(more) + " more clicks");
        program p;
        ASSERT_TRUE(p.past_welcome());
        ASSERT_TRUE(p.name("a.txt"));
        ASSERT_TRUE(p.count("1"));
        ASSERT_TRUE(p.note("1"));
        ASSERT_TRUE(p.shows(menu_screen("1", 1, 0), "the repeat menu"));
        p.s.bytes(click(encoding::sgr, kItemX, kNo));
        ASSERT_TRUE(p.shows(menu_screen("1", 1, 1), "НЕТ after a click on it"));
        std::string clicks;
        for (int i = 0; i <= more; ++i) clicks += click(encoding::sgr, kItemX, kNo);
        p.s.bytes(clicks);
        ASSERT_TRUE(p.ended_with(0));
        screen after = p.s.settle();
        int row = exit_line(after);
        ASSERT_GE(row, 0) << after.dump();
        std::string line = after.text(row);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        EXPECT_EQ(line, "[exit 0]") << after.dump();
        for (int y = row + 1; y < after.rows; ++y) {
            std::string below = after.text(y);
            EXPECT_EQ(below.find_first_not_of(' '), std::string::npos) << "row " << y << ": " << below;
        }
    }
}

}  // namespace
