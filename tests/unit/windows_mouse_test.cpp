// SPDX-License-Identifier: MIT
// The Windows console's mouse records -> the console's mouse events: presses
// and releases from the changes of the buttons held, the wheel's turns, and
// nothing from movement or the console's own double-click flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/windows/console_keys.h"

namespace {

using windows_keys::mouse_record;
using kind = con_mouse_kind;
using button = con_button;

// Button masks for a record's buttons field; they combine with |, as in the chord row, where left
// and right are held together.
constexpr std::uint32_t kLeft = windows_keys::button_left, kRight = windows_keys::button_right,
                        kMiddle = windows_keys::button_middle;
// Values for a record's flags field. The rows give 0 when a button went down or up; kDouble comes
// with a second press, which must still count as an ordinary one.
constexpr std::uint32_t kMoved = windows_keys::mouse_moved, kDouble = windows_keys::double_click,
                        kWheel = windows_keys::mouse_wheeled, kHWheel = windows_keys::mouse_hwheeled;

// buttons is the whole set held after the record, not what changed, so rec(0) lets go of
// everything. In a wheel record the high 16 bits are the signed turn: 0x0078 is +120, away from
// the user, and 0xFF88 is -120, towards. The default place is the same as ev's, so a row that
// names no place matches; change both together.
mouse_record rec(std::uint32_t buttons, std::uint32_t flags = 0, int x = 30, int y = 11,
                 std::uint32_t state = 0) {
    // Filled by position: state goes before x and y here, though it is rec's last parameter.
    return {buttons, flags, state, x, y};
}
con_mouse ev(kind k, button b, int x = 30, int y = 11) { return {k, b, x, y}; }
// Works on a copy and sets all three modifiers, so a row also states which ones must be off.
con_mouse mods(con_mouse m, bool shift, bool ctrl, bool alt) {
    m.shift = shift;
    m.ctrl = ctrl;
    m.alt = alt;
    return m;
}

// The events are those of the whole sequence, not one per record: a record that yields nothing,
// such as a move, simply has no entry, and an empty list means silence throughout.
struct record_row {
    const char* what;
    std::vector<mouse_record> records;
    std::vector<con_mouse> events;
};

// clang-format off
const record_row kRows[] = {
    {"a left click", {rec(kLeft), rec(0)}, {ev(kind::press, button::left), ev(kind::release, button::left)}},
    {"a double click: two presses, the flag aside", {rec(kLeft), rec(0), rec(kLeft, kDouble), rec(0)},
     {ev(kind::press, button::left), ev(kind::release, button::left), ev(kind::press, button::left),
      ev(kind::release, button::left)}},
    {"moved while held: released where it ended", {rec(kLeft), rec(kLeft, kMoved, 40, 12), rec(0, 0, 40, 12)},
     {ev(kind::press, button::left), ev(kind::release, button::left, 40, 12)}},
    {"moved alone", {rec(0, kMoved), rec(0, kMoved, 5, 5)}, {}},
    {"right and middle", {rec(kRight), rec(0), rec(kMiddle), rec(0)},
     {ev(kind::press, button::right), ev(kind::release, button::right), ev(kind::press, button::middle),
      ev(kind::release, button::middle)}},
    {"a chord", {rec(kLeft), rec(kLeft | kRight), rec(kLeft), rec(0)},
     {ev(kind::press, button::left), ev(kind::press, button::right), ev(kind::release, button::right),
      ev(kind::release, button::left)}},
    {"the wheel away and towards, the buttons unchanged by it",
     {rec(0x00780000u, kWheel), rec(0xFF880000u, kWheel), rec(0)},
     {ev(kind::wheel_up, button::none), ev(kind::wheel_down, button::none)}},
    {"the wheel while the left button is held", {rec(kLeft), rec(0x00780000u | kLeft, kWheel), rec(0)},
     {ev(kind::press, button::left), ev(kind::wheel_up, button::none), ev(kind::release, button::left)}},
    {"the horizontal wheel", {rec(0x00780000u, kHWheel)}, {}},
    {"with Shift, Ctrl and Alt", {rec(kLeft, 0, 30, 11, 0x0010), rec(0, 0, 30, 11, 0x0008 | 0x0002)},
     {mods(ev(kind::press, button::left), true, false, false),
      mods(ev(kind::release, button::left), false, true, true)}},
    {"off the page", {rec(kLeft, 0, 100, 30), rec(0, 0, 100, 30)},
     {ev(kind::press, button::left, 100, 30), ev(kind::release, button::left, 100, 30)}},
};
// clang-format on

TEST(WindowsMouse, RecordsBecomeEvents) {
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.what);
        // Carried from record to record, since a release shows only against what was held before;
        // fresh for each row, so no row depends on the one before.
        std::uint32_t held = 0;
        std::vector<con_mouse> got;
        for (const auto& m : r.records) windows_keys::mouse_events(m, held, got);
        // Stops the test on a mismatch, as the loop below indexes the expected events by got's
        // size.
        ASSERT_EQ(got.size(), r.events.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(static_cast<int>(got[i].kind), static_cast<int>(r.events[i].kind)) << "event " << i;
            EXPECT_EQ(static_cast<int>(got[i].button), static_cast<int>(r.events[i].button)) << "event " << i;
            // Place and modifiers have no check of their own and rest on this comparison.
            EXPECT_TRUE(got[i] == r.events[i]) << "event " << i << " at " << got[i].x << "," << got[i].y;
        }
    }
}

}  // namespace
