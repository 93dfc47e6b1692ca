// SPDX-License-Identifier: MIT
// The page's pointer events, posted as key events of their own -> the
// console's mouse events; anything else of that key stays no mouse event.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "console/web/web_keys.h"

namespace {

using kind = con_mouse_kind;
using button = con_button;

// One pointer event as the page posts it, and the mouse event it must become. The code string
// carries kind, button, column and row separated by spaces: "press left 30 11" is the left button
// pressed at x 30, y 11. The modifiers travel apart from it, in mods.
struct page_row {
    const char* what;
    std::string_view key, code;
    int mods;
    // Empty when the input must be turned down as a mouse event.
    std::optional<con_mouse> want;
};

// The flags go in the order shift, ctrl, alt, so the trailing false, true, true of the Ctrl and
// Meta row means Ctrl with Alt: Meta is expected to arrive as alt.
con_mouse ev(kind k, button b, int x, int y, bool shift = false, bool ctrl = false, bool alt = false) {
    con_mouse m{k, b, x, y};
    m.shift = shift;
    m.ctrl = ctrl;
    m.alt = alt;
    return m;
}

// clang-format off
const page_row kRows[] = {
    {"a press", "Mouse", "press left 30 11", 0, ev(kind::press, button::left, 30, 11)},
    {"a release", "Mouse", "release left 0 0", 0, ev(kind::release, button::left, 0, 0)},
    {"a release without its button", "Mouse", "release none 79 24", 0, ev(kind::release, button::none, 79, 24)},
    {"middle and right", "Mouse", "press middle 1 2", 0, ev(kind::press, button::middle, 1, 2)},
    {"the wheel", "Mouse", "wheel-down none 30 10", 0, ev(kind::wheel_down, button::none, 30, 10)},
    {"the wheel up", "Mouse", "wheel-up none 30 10", 0, ev(kind::wheel_up, button::none, 30, 10)},
    {"off the screen", "Mouse", "press left -1 30", 0, ev(kind::press, button::left, -1, 30)},
    {"Shift", "Mouse", "press left 3 4", web_keys::mod_shift, ev(kind::press, button::left, 3, 4, true)},
    {"Ctrl, Alt and Meta", "Mouse", "press right 3 4", web_keys::mod_ctrl | web_keys::mod_meta,
     ev(kind::press, button::right, 3, 4, false, true, true)},
    // Not of the form: no mouse event (a key, or nothing).
    {"text typed as the word", "Mouse", "", 0, std::nullopt},
    {"another key", "m", "KeyM", 0, std::nullopt},
    {"another key with a code of the form", "m", "press left 3 4", 0, std::nullopt},
    {"an unknown kind", "Mouse", "click left 3 4", 0, std::nullopt},
    {"an unknown button", "Mouse", "press fourth 3 4", 0, std::nullopt},
    {"a cell cut short", "Mouse", "press left 3", 0, std::nullopt},
    {"a cell not a number", "Mouse", "press left 3 x", 0, std::nullopt},
    {"a cell with more after it", "Mouse", "press left 3 4 5", 0, std::nullopt},
    {"a cell past any screen", "Mouse", "press left 12345678 4", 0, std::nullopt},
};
// clang-format on

TEST(WebMouse, PointerEventsOfThePage) {
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.what);
        std::optional<con_mouse> got = web_keys::mouse_from_page(r.key, r.code, r.mods);
        // Has to be an ASSERT: a mismatch ends the test here, before an empty want could be
        // dereferenced below. The rows after it are then not run.
        ASSERT_EQ(got.has_value(), r.want.has_value());
        if (got) {
            // Kind and button are compared first as ints, so that a failure shows which of them
            // differs; the whole-event comparison below prints only the cell.
            EXPECT_EQ(static_cast<int>(got->kind), static_cast<int>(r.want->kind));
            EXPECT_EQ(static_cast<int>(got->button), static_cast<int>(r.want->button));
            EXPECT_TRUE(*got == *r.want) << got->x << "," << got->y;
        }
    }
}

}  // namespace
