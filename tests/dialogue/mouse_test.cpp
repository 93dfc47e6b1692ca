// SPDX-License-Identifier: MIT
// The dialogue with the mouse: a click where any key will do, the menu's
// clicks and wheel, and everything of the mouse that must do nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/keys.h"
#include "program/gub_isp.h"
#include "tests/dialogue/dialog_fixture.h"

namespace {

using dlg::picture;
using dlg::same_screen;
using dlg::watch_backend;
namespace me = scripted_mouse;

// One batch of the script; during_work: it arrives while the count file is
// written.
struct step {
    // Keys and mouse events sit in separate lists here, so their relative order survives only
    // through the keys_before number that goes with each mouse event.
    con_keys in;
    // Passed on to the backend's batch() together with the input. Clicks sent this way must be
    // lost: after two of them on НЕТ, one click at the menu still only lights НЕТ.
    bool during_work = false;
};
using steps = std::vector<step>;

// Takes a by value so that the left script can be extended and returned. The right one follows it
// in order, with its batch limits and flags kept, which lets the table chain scripts with plus
// signs.
steps operator+(steps a, const steps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

steps ev(const con_mouse& m) {
    con_keys in;
    // Zero means that no key of this batch comes before the event, which holds because the batch
    // has no keys. together() adds to this number when it merges batches.
    in.mouse.push_back({0, m});
    return {{in}};
}
// The press and the release arrive in two batches, so the program has to remember the press from
// one to the next. Wrap the click in together() to deliver both at once.
steps click(int x, int y) { return ev(me::press(x, y)) + ev(me::release(x, y)); }
steps key(std::uint16_t k) { return {{con_keys({k})}}; }
// Batches that come while the terminal is too small for the page.
steps blind(steps s) {
    // The whole script is marked, so put clicks that are to be seen outside the call. Two blind
    // clicks on НЕТ followed by a visible one must leave the menu waiting with НЕТ lit, not
    // chosen.
    for (auto& b : s) b.in.shown = false;
    return s;
}
steps during_work(steps s) {
    for (auto& b : s) b.during_work = true;
    return s;
}
// All the events of s in one batch, in their order.
steps together(const steps& s) {
    con_keys in;
    for (const auto& b : s) {
        // Must run before this batch's own keys are appended, while in.keys.size() still counts
        // just the keys of earlier batches. For Down and then a click on ДА, the size is 1 when
        // the click is merged, so its press and release get 0 + 1 = 1 and stay after Down.
        for (const auto& m : b.in.mouse) in.mouse.push_back({in.keys.size() + m.keys_before, m.event});
        in.keys.insert(in.keys.end(), b.in.keys.begin(), b.in.keys.end());
    }
    // Keys and mouse events are all that is carried over; the shown and during_work marks of the
    // merged batches are dropped. That is why the table writes during_work(together(...)) and not
    // the reverse.
    return {{in}};
}

// The menu's items (frame (26, 9)-(49, 12)), a cell of the page beside them,
// and cells off the page.
constexpr int kItemX = 30, kYesY = 10, kNoY = 11;
// Left of and above the frame, whose corner is at (26, 9), yet still on the page: a click here
// counts as a click elsewhere, unlike one at kOffX.
constexpr int kBesideX = 5, kBesideY = 5;
constexpr int kOffX = 100;

// reach() types the way to each of these and waiting_at() draws it, so a new screen needs a branch
// in both.
enum class screen { welcome, name, digits, size_note, menu, create_error };
// What goes_on means depends on the starting screen: the name field after the welcome, the menu
// after the size note, exit status 1 after the create error, and the same as chosen_no at the
// menu.
enum class outcome {
    stays,       // the same wait goes on (the menu: with the bar on `lit`)
    later,       // the program waits at screen `ends` (the menu: with the bar on `lit`)
    goes_on,     // the screen is done as with a key
    chosen_yes,  // the menu's ДА: the next run's name field
    chosen_no,   // the menu's НЕТ: the farewell, status 0
};

struct mouse_case {
    const char* what;
    screen where;
    steps events;
    outcome then;
    // The menu item under the bar, 0 for ДА and 1 for НЕТ. It has no effect when the expected
    // screen is not the menu.
    int lit = 0;
    // Read for outcome::later alone. Clicking НЕТ at the size note and again at the menu uses this
    // default with lit 1: the first click passes the note, the second only lights the item.
    screen ends = screen::menu;
};

// The keys up to the screen, as any user types them.
void reach(watch_backend& b, screen where) {
    // The screens lie on one path, so the function types along it and returns as soon as the
    // wanted one is reached. Nothing runs yet; the keys are only queued in the script.
    if (where == screen::welcome) return;
    b.key(key::for_char('q'));
    // This check has to come before a real name is typed, because the error branches off at the
    // name field.
    if (where == screen::create_error) {
        b.enter();  // an empty name cannot be created
        return;
    }
    if (where == screen::name) return;
    b.type("a.txt").enter();
    if (where == screen::digits) return;
    // The count of 5 is what waiting_at() and the test expect in the size note and menu pictures;
    // change it here and there together.
    b.type("5").enter();
    if (where == screen::size_note) return;
    b.key(key::for_char('k'));
}

// Both fields are drawn empty because reach() stops before typing into them and clicks must not
// add text.
picture waiting_at(screen where, int lit) {
    switch (where) {
    case screen::welcome: return screens::welcome();
    case screen::name: return screens::name_field("");
    case screen::digits: return screens::banner("");
    case screen::size_note: return screens::size_note("5");
    case screen::menu: return screens::menu("5", 15, lit);
    case screen::create_error:
        // The message is printed from the top left corner over the name field, which is still
        // empty since reach() pressed Enter without a name.
        return screens::name_field("").cursor(0, 0, false).print(screens::kCreateError);
    }
    // Every enumerator returns above; this gives the function a value for anything else.
    return {};
}

class DialogMouse : public dlg::in_scratch_dir {};

// Runs the whole program once per case and judges it by the picture it ends on. The menu cases pin
// one rule: a first click lights an item and a second on the same item chooses it. A key, the
// wheel or a click elsewhere in between starts the count again, while a right click or a click
// released on another item does not.
TEST_F(DialogMouse, EventsOnEachScreen) {
    // Column 30 is well inside the frame, whose sides are columns 26 and 49; the case for the last
    // cell therefore uses 48.
    const int yes = kYesY, no = kNoY, x = kItemX;
    // clang-format off
    const mouse_case cases[] = {
        // Where any key will do.
        {"a click at the welcome", screen::welcome, click(40, 20), outcome::goes_on},
        {"a click whose release says no button (X10)", screen::welcome,
         ev(me::press(40, 20)) + ev(me::release(40, 20, con_button::none)), outcome::goes_on},
        {"a press alone", screen::welcome, ev(me::press(40, 20)), outcome::stays},
        {"a release alone", screen::welcome, ev(me::release(40, 20)), outcome::stays},
        {"a right click", screen::welcome,
         ev(me::press(40, 20, con_button::right)) + ev(me::release(40, 20, con_button::right)), outcome::stays},
        {"a middle click", screen::welcome,
         ev(me::press(40, 20, con_button::middle)) + ev(me::release(40, 20, con_button::middle)), outcome::stays},
        {"the wheel", screen::welcome, ev(me::wheel_down(40, 20)) + ev(me::wheel_up(40, 20)), outcome::stays},
        {"a click with Shift", screen::welcome,
         ev(me::shifted(me::press(40, 20))) + ev(me::shifted(me::release(40, 20))), outcome::stays},
        {"a click off the page", screen::welcome, click(kOffX, 20) + click(40, 30), outcome::stays},
        {"pressed on the page, released off it", screen::welcome,
         ev(me::press(40, 20)) + ev(me::release(kOffX, 20)), outcome::stays},
        {"a click at the size note", screen::size_note, click(x, no), outcome::goes_on},
        {"pressed in the digit field, released at the size note", screen::digits,
         ev(me::press(x, no)) + key(key::for_char('5')) + key(key::enter) + ev(me::release(x, no)),
         outcome::later, 0, screen::size_note},
        {"a click at the create error", screen::create_error, click(40, 20), outcome::goes_on},
        {"the wheel at the create error", screen::create_error, ev(me::wheel_up(40, 20)), outcome::stays},
        // The fields take keys alone.
        {"clicks in the name field", screen::name, click(31, 11) + click(31, 11), outcome::stays},
        {"clicks in the digit field", screen::digits, click(18, 13) + click(40, 20), outcome::stays},
        // The menu.
        {"one click on НЕТ", screen::menu, click(x, no), outcome::stays, 1},
        {"two clicks on НЕТ", screen::menu, click(x, no) + click(x, no), outcome::goes_on},
        {"one click on ДА, where the bar is", screen::menu, click(x, yes), outcome::stays, 0},
        {"two clicks on ДА", screen::menu, click(x, yes) + click(x, yes), outcome::chosen_yes},
        {"two clicks on НЕТ at its last cell", screen::menu, click(48, no) + click(48, no), outcome::goes_on},
        {"pressed on ДА, released on НЕТ", screen::menu,
         ev(me::press(x, yes)) + ev(me::release(x, no)), outcome::stays, 0},
        {"pressed on НЕТ, released on ДА, twice", screen::menu,
         ev(me::press(x, no)) + ev(me::release(x, yes)) + ev(me::press(x, no)) + ev(me::release(x, yes)),
         outcome::stays, 0},
        {"a click on НЕТ, one cancelled, one more on НЕТ", screen::menu,
         click(x, no) + ev(me::press(x, no)) + ev(me::release(x, yes)) + click(x, no), outcome::goes_on},
        {"НЕТ, ДА, НЕТ", screen::menu, click(x, no) + click(x, yes) + click(x, no), outcome::stays, 1},
        {"НЕТ, a key that does nothing, НЕТ", screen::menu,
         click(x, no) + key(key::esc) + click(x, no), outcome::stays, 1},
        {"НЕТ, a click beside the items, НЕТ", screen::menu,
         click(x, no) + click(kBesideX, kBesideY) + click(x, no), outcome::stays, 1},
        {"НЕТ, a click on the frame, НЕТ", screen::menu,
         click(x, no) + click(26, no) + click(x, no), outcome::stays, 1},
        {"НЕТ, a right click, НЕТ", screen::menu,
         click(x, no) + ev(me::press(x, yes, con_button::right)) + ev(me::release(x, yes, con_button::right)) +
             click(x, no), outcome::goes_on},
        {"НЕТ, the wheel up, НЕТ", screen::menu,
         click(x, no) + ev(me::wheel_up(x, no)) + click(x, no), outcome::stays, 1},
        {"two right clicks on НЕТ", screen::menu,
         ev(me::press(x, no, con_button::right)) + ev(me::release(x, no, con_button::right)) +
             ev(me::press(x, no, con_button::right)) + ev(me::release(x, no, con_button::right)),
         outcome::stays, 0},
        {"two middle clicks on НЕТ", screen::menu,
         ev(me::press(x, no, con_button::middle)) + ev(me::release(x, no, con_button::middle)) +
             ev(me::press(x, no, con_button::middle)) + ev(me::release(x, no, con_button::middle)),
         outcome::stays, 0},
        {"two clicks with Shift on НЕТ", screen::menu,
         ev(me::shifted(me::press(x, no))) + ev(me::shifted(me::release(x, no))) +
             ev(me::shifted(me::press(x, no))) + ev(me::shifted(me::release(x, no))),
         outcome::stays, 0},
        {"two clicks off the page on НЕТ's row", screen::menu, click(kOffX, no) + click(kOffX, no),
         outcome::stays, 0},
        {"pressed on НЕТ, released off the page, twice", screen::menu,
         ev(me::press(x, no)) + ev(me::release(kOffX, no)) + ev(me::press(x, no)) + ev(me::release(kOffX, no)),
         outcome::stays, 0},
        {"two clicks on НЕТ whose releases say no button (X10)", screen::menu,
         ev(me::press(x, no)) + ev(me::release(x, no, con_button::none)) + ev(me::press(x, no)) +
             ev(me::release(x, no, con_button::none)), outcome::goes_on},
        {"the wheel down", screen::menu, ev(me::wheel_down(x, yes)), outcome::stays, 1},
        {"the wheel down five times: no wrap", screen::menu,
         ev(me::wheel_down(x, yes)) + ev(me::wheel_down(x, yes)) + ev(me::wheel_down(x, yes)) +
             ev(me::wheel_down(x, yes)) + ev(me::wheel_down(x, yes)), outcome::stays, 1},
        {"the wheel down twice: no wrap", screen::menu, ev(me::wheel_down(x, yes)) + ev(me::wheel_down(x, yes)),
         outcome::stays, 1},
        {"the wheel up at ДА: no wrap", screen::menu, ev(me::wheel_up(x, no)), outcome::stays, 0},
        {"the wheel down, then up", screen::menu, ev(me::wheel_down(x, yes)) + ev(me::wheel_up(x, yes)),
         outcome::stays, 0},
        {"the wheel down, then Enter", screen::menu, ev(me::wheel_down(x, yes)) + key(key::enter), outcome::goes_on},
        {"a click on НЕТ and Enter in one batch", screen::menu, together(click(x, no) + key(key::enter)),
         outcome::goes_on},
        {"Down and a click on ДА in one batch", screen::menu, together(key(key::down) + click(x, yes)),
         outcome::stays, 0},
        {"a click on НЕТ at the size note, one at the menu", screen::size_note, click(x, no) + click(x, no),
         outcome::later, 1},
        {"two clicks on НЕТ while the file is written, one at the menu", screen::size_note,
         key(key::for_char('k')) + during_work(together(click(x, no) + click(x, no))) + click(x, no),
         outcome::later, 1},
        {"pressed while the file is written, released on НЕТ", screen::size_note,
         key(key::for_char('k')) + during_work(ev(me::press(x, no))) + ev(me::release(x, no)),
         outcome::later, 0},
        {"two clicks on НЕТ while the terminal is too small, one after", screen::menu,
         blind(click(x, no) + click(x, no)) + click(x, no), outcome::stays, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        // All cases share one test body, so this label is what tells which of them failed.
        SCOPED_TRACE(c.what);
        watch_backend b;
        // The way to the screen has to be queued before the events of the case, as the script is
        // played in order.
        reach(b, c.where);
        for (const auto& s : c.events) b.batch(s.in, s.during_work);
        // Filled in only if the program returns. When the script runs dry it keeps its initial
        // values, so the branches that read it expect waits to be false first.
        con_run_result r;
        bool waits = false;
        try {
            r = con_test_run(b, gub_isp);
        } catch (const con_script_dry&) {
            // The script ran out while the program still wanted input, which is the normal end for
            // a case that leaves it at a prompt.
            waits = true;
        }
        // Guards the back() below, which is undefined on an empty vector. Being an ASSERT, it ends
        // the test and skips the cases left in the table.
        ASSERT_FALSE(b.waits.empty());
        const con_snapshot& last = b.waits.back();
        outcome then = c.then;
        // Lets the table say goes_on for НЕТ chosen at the menu, by two clicks or by the wheel and
        // Enter, and checks it as the farewell.
        if (then == outcome::goes_on && c.where == screen::menu) then = outcome::chosen_no;
        switch (then) {
        case outcome::stays:
        case outcome::later:
            EXPECT_TRUE(waits);
            // For stays the expected screen is the one the case began on, for later the one in
            // ends. A button pressed in the digit field and released after 5 and Enter must leave
            // the size note waiting.
            EXPECT_TRUE(same_screen(last, waiting_at(then == outcome::stays ? c.where : c.ends, c.lit)));
            break;
        case outcome::goes_on:
            if (c.where == screen::create_error) {
                EXPECT_FALSE(waits);
                EXPECT_TRUE(r.exited);
                EXPECT_EQ(r.status, 1);
                // The program has ended, so the console as it stands now is compared; the last
                // recorded wait still shows the error message.
                EXPECT_TRUE(same_screen(con_snap(), screens::cleared()));
            } else {
                EXPECT_TRUE(waits);
                // Only the welcome and the size note come here in this table. A goes_on case added
                // for a field would be compared with the menu. After the size note the menu must
                // open with the bar on ДА, whatever was clicked.
                EXPECT_TRUE(same_screen(
                    last, c.where == screen::welcome ? screens::name_field("") : screens::menu("5", 15, 0)));
            }
            break;
        case outcome::chosen_yes:
            EXPECT_TRUE(waits);
            // A further run starts at an empty name field and does not pass the welcome again.
            EXPECT_TRUE(same_screen(last, screens::name_field("")));
            break;
        case outcome::chosen_no:
            EXPECT_FALSE(waits);
            // The farewell is a normal return, with exited left false, whereas the create error
            // above sets it. Checking the status alone would not tell the two ways of ending
            // apart.
            EXPECT_FALSE(r.exited);
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(same_screen(con_snap(), screens::farewell()));
            break;
        }
    }
}

}  // namespace
