// SPDX-License-Identifier: MIT
// The terminal key decoder's mouse reports: SGR, X10 and urxvt bytes as
// terminals send them -> mouse events, each in its place among the keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/term/key_decoder.h"

namespace {

using kind = con_mouse_kind;
using button = con_button;

// Fills kind, button, x and y by position; x and y are zero-based cells. Rows without modifiers
// count on shift, ctrl and alt being false in the result, as the test compares all three.
con_mouse ev(kind k, button b, int x, int y) { return {k, b, x, y}; }
// Works on its own copy and sets all three flags at once. The order here is shift, ctrl, alt,
// while the SGR codes run 4 Shift, 8 Meta, 16 Ctrl: code 8 is written (false, false, true), and 28
// = 4 + 8 + 16 sets all three.
con_mouse with(con_mouse m, bool shift, bool ctrl, bool alt) {
    m.shift = shift;
    m.ctrl = ctrl;
    m.alt = alt;
    return m;
}

struct mouse_row {
    const char* what;
    // May hold a zero byte. Such a row has to give its length, as a plain literal would end at the
    // zero.
    std::string bytes;
    // Each event is paired with the number of keys decoded ahead of it: for a, press, b, release
    // the counts are 1 and 2.
    std::vector<con_keys::mouse_at> mouse;
    // Compared whole, so an empty list also says that no byte of a report leaked out as a key.
    std::vector<std::uint16_t> keys;
};

// kRows copies these words into its lists, so they have to be defined above it.
const std::uint16_t kA = key::for_char('a');
const std::uint16_t kB = key::for_char('b');

// clang-format off
const mouse_row kRows[] = {
    // SGR (1006): the button code as it is, 1-based cells, M a press, m a release.
    {"SGR left press", "\x1b[<0;31;11M", {{0, ev(kind::press, button::left, 30, 10)}}, {}},
    {"SGR left release", "\x1b[<0;31;11m", {{0, ev(kind::release, button::left, 30, 10)}}, {}},
    {"SGR middle and right", "\x1b[<1;1;1M\x1b[<2;80;25m",
     {{0, ev(kind::press, button::middle, 0, 0)}, {0, ev(kind::release, button::right, 79, 24)}}, {}},
    {"SGR wheel up and down", "\x1b[<64;5;6M\x1b[<65;5;6M",
     {{0, ev(kind::wheel_up, button::none, 4, 5)}, {0, ev(kind::wheel_down, button::none, 4, 5)}}, {}},
    {"SGR with Shift, Meta and Ctrl", "\x1b[<4;2;3M\x1b[<8;2;3M\x1b[<16;2;3M\x1b[<28;2;3m",
     {{0, with(ev(kind::press, button::left, 1, 2), true, false, false)},
      {0, with(ev(kind::press, button::left, 1, 2), false, false, true)},
      {0, with(ev(kind::press, button::left, 1, 2), false, true, false)},
      {0, with(ev(kind::release, button::left, 1, 2), true, true, true)}}, {}},
    {"SGR far off the page", "\x1b[<0;300;200M", {{0, ev(kind::press, button::left, 299, 199)}}, {}},
    {"SGR motion, the horizontal wheel, buttons 8 to 11: nothing", "\x1b[<32;5;5M\x1b[<35;5;5M\x1b[<66;5;5M"
     "\x1b[<67;5;5M\x1b[<128;5;5M\x1b[<3;5;5m", {}, {}},
    {"SGR among keys", "a\x1b[<0;2;2Mb\x1b[<0;2;2m",
     {{1, ev(kind::press, button::left, 1, 1)}, {2, ev(kind::release, button::left, 1, 1)}}, {kA, kB}},
    // X10 (1000 without an encoding): three bytes from 20h; releases say no button.
    {"X10 left press and release", "\x1b[M ?+\x1b[M#?+",
     {{0, ev(kind::press, button::left, 30, 10)}, {0, ev(kind::release, button::none, 30, 10)}}, {}},
    {"X10 right press, wheel down", "\x1b[M\"!!\x1b[Ma!!",
     {{0, ev(kind::press, button::right, 0, 0)}, {0, ev(kind::wheel_down, button::none, 0, 0)}}, {}},
    {"X10 with Ctrl", "\x1b[M0!!", {{0, with(ev(kind::press, button::left, 0, 0), false, true, false)}}, {}},
    {"X10 at cell 223, the last a byte can tell", "\x1b[M \xff\xff",
     {{0, ev(kind::press, button::left, 222, 222)}}, {}},
    {"X10 past cell 223: a zero byte, off the page", std::string("\x1b[M \0!", 6),
     {{0, ev(kind::press, button::left, -1001, 0)}}, {}},
    {"X10 in UTF-8 coordinates", "\x1b[M \xc3\xa9!",
     {{0, ev(kind::press, button::left, 200, 0)}}, {}},
    {"X10 bytes that look like keys, then a key", "\x1b[M#\x7f\ra",
     {{0, ev(kind::release, button::none, 94, -1001)}}, {kA}},
    // urxvt (1015): the code from 20h, in decimal.
    {"urxvt left press and release", "\x1b[32;31;11M\x1b[35;31;11M",
     {{0, ev(kind::press, button::left, 30, 10)}, {0, ev(kind::release, button::none, 30, 10)}}, {}},
    {"urxvt wheel up", "\x1b[96;3;4M", {{0, ev(kind::wheel_up, button::none, 2, 3)}}, {}},
    // Never in a paste: pasted text that looks like a report is text no more.
    {"in a paste", "\x1b[200~\x1b[<0;2;2Ma\x1b[201~", {}, {kA}},
};
// clang-format on

TEST(KeyDecoderMouse, ReportsBecomeEvents) {
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.what);
        // Where the reads split must not change the result, so each row runs both ways.
        for (bool bytewise : {false, true}) {
            SCOPED_TRACE(bytewise ? "one byte a read" : "one read");
            // New for each pass, so nothing half decoded carries over into the next one.
            key_decoder d;
            con_keys out;
            if (bytewise) {
                std::int64_t t = 0;
                for (char c : r.bytes) {
                    // Plain char may be signed; the cast keeps FFh as 255, and b gives feed an
                    // address to read one byte from.
                    auto b = static_cast<std::uint8_t>(c);
                    d.feed(&b, 1, t, out);
                    // One millisecond passes per byte, too short a silence to turn the leading ESC
                    // into a key of its own.
                    d.tick(++t, out);
                }
            } else {
                d.feed(reinterpret_cast<const std::uint8_t*>(r.bytes.data()), r.bytes.size(), 0, out);
            }
            // A long silence settles whatever the decoder still holds, so a report left unfinished
            // can't go unnoticed.
            d.tick(100000, out);
            EXPECT_EQ(out.keys, r.keys);
            // Has to stop the test on a mismatch: the loop below indexes out.mouse by the expected
            // size.
            ASSERT_EQ(out.mouse.size(), r.mouse.size());
            for (std::size_t i = 0; i < r.mouse.size(); ++i) {
                const con_mouse& g = out.mouse[i].event;
                const con_mouse& w = r.mouse[i].event;
                EXPECT_EQ(out.mouse[i].keys_before, r.mouse[i].keys_before) << "event " << i;
                // As an int, a mismatch prints the enumerator's number.
                EXPECT_EQ(static_cast<int>(g.kind), static_cast<int>(w.kind)) << "event " << i;
                EXPECT_EQ(static_cast<int>(g.button), static_cast<int>(w.button)) << "event " << i;
                // SGR 31 gives 31 - 1 = 30, and the X10 byte '?' gives 63 - 33 = 30. X10 bytes
                // below 20h are expected as -1001.
                EXPECT_EQ(g.x, w.x) << "event " << i;
                EXPECT_EQ(g.y, w.y) << "event " << i;
                EXPECT_EQ(g.shift, w.shift) << "event " << i;
                EXPECT_EQ(g.ctrl, w.ctrl) << "event " << i;
                EXPECT_EQ(g.alt, w.alt) << "event " << i;
            }
        }
    }
}

// A caller that takes keys alone gets the keys of the same bytes, the
// reports swallowed.
TEST(KeyDecoderMouse, KeysAloneSwallowTheReports) {
    key_decoder d;
    std::vector<std::uint16_t> keys;
    // One report of each encoding between two keys. The X10 one carries a space and two '#' after
    // its M, which would show up as typed keys if fewer than three bytes were taken.
    const std::string bytes = "a\x1b[<0;2;2M\x1b[M ##\x1b[32;2;2Mb";
    d.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0, keys);
    d.tick(100000, keys);
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{kA, kB}));
}

}  // namespace
