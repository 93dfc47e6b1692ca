// SPDX-License-Identifier: MIT
// The terminal key decoder: byte strings as terminals send them -> BIOS key words.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/term/key_decoder.h"

namespace {

using words = std::vector<std::uint16_t>;

std::string hex(const words& w) {
    std::string s;
    char buf[8];
    for (auto k : w) {
        std::snprintf(buf, sizeof buf, "%04X ", k);
        s += buf;
    }
    return s.empty() ? "(none)" : s;
}

// Feeds the bytes in one buffer at time 0, then lets the decoder see silence.
words decode(const std::string& bytes) {
    key_decoder d;
    words out;
    d.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0, out);
    d.tick(1000, out);
    return out;
}

// Feeds the bytes one per read, 1 ms apart, with a tick (no silence long
// enough to decide anything) after each.
words decode_bytewise(const std::string& bytes) {
    key_decoder d;
    words out;
    std::int64_t t = 0;
    for (char c : bytes) {
        auto b = static_cast<std::uint8_t>(c);
        d.feed(&b, 1, t, out);
        d.tick(t + 1, out);
        ++t;
    }
    d.tick(t + 1000, out);
    return out;
}

struct row {
    const char* what;
    std::string bytes;
    words expect;
};

// clang-format off
const row kTable[] = {
    // Printable ASCII with the scan codes of its keys.
    {"a", "a", {0x1E61}},
    {"A", "A", {0x1E41}},
    {"digits", "30", {0x0433, 0x0B30}},
    {"space", " ", {0x3920}},
    {"punctuation", ".,/", {0x342E, 0x332C, 0x352F}},
    {"shifted", "!~", {0x0221, 0x297E}},
    // Control keys.
    {"Enter", "\r", {0x1C0D}},
    {"Ctrl+J (Ctrl+Enter)", "\n", {0x1C0A}},
    {"Backspace as 7Fh", "\x7f", {0x0E08}},
    {"Backspace as 08h", "\x08", {0x0E08}},
    {"Tab", "\t", {0x0F09}},
    {"Ctrl+A", "\x01", {0x1E01}},
    {"Ctrl+C", "\x03", {0x2E03}},
    {"Ctrl+Z", "\x1a", {0x2C1A}},
    {"Ctrl+Space", std::string(1, '\0'), {0x0300}},
    // Esc and Alt.
    {"lone Esc", "\x1b", {0x011B}},
    {"Esc Esc", "\x1b\x1b", {0x011B, 0x011B}},
    {"Alt+B", "\x1b" "b", {0x3000}},
    {"Alt+N", "\x1bn", {0x3100}},
    {"Alt+M", "\x1bm", {0x3200}},
    {"Alt+Shift+B", "\x1b" "B", {0x3000}},
    {"Alt+1", "\x1b" "1", {0x7800}},
    {"Alt+9", "\x1b" "9", {0x8000}},
    {"Alt+0", "\x1b" "0", {0x8100}},
    {"Alt+Backspace", "\x1b\x7f", {0x0E00}},
    {"Alt+Enter", "\x1b\r", {0x1C00}},
    {"Alt+[ (ESC [ alone)", "\x1b[", {0x1A00}},
    {"Alt+O (ESC O alone)", "\x1bO", {0x1800}},
    {"Alt+Cyrillic (Alt+ф is Alt+A)", "\x1b\xd1\x84", {0x1E00}},
    {"Esc then Alt+x", "\x1b\x1bx", {0x011B, 0x2D00}},
    {"Esc then Alt+[, then silence", "\x1b\x1b[", {0x011B, 0x1A00}},
    {"Esc then Alt+O, then silence", "\x1b\x1bO", {0x011B, 0x1800}},
    // Cursor keys.
    {"Up", "\x1b[A", {0x4800}},
    {"Down", "\x1b[B", {0x5000}},
    {"Right", "\x1b[C", {0x4D00}},
    {"Left", "\x1b[D", {0x4B00}},
    {"SS3 Up", "\x1bOA", {0x4800}},
    {"SS3 Left", "\x1bOD", {0x4B00}},
    {"Home CSI H", "\x1b[H", {0x4700}},
    {"End CSI F", "\x1b[F", {0x4F00}},
    {"Home SS3 H", "\x1bOH", {0x4700}},
    {"End SS3 F", "\x1bOF", {0x4F00}},
    {"Home CSI 1~", "\x1b[1~", {0x4700}},
    {"Ins", "\x1b[2~", {0x5200}},
    {"Del", "\x1b[3~", {0x5300}},
    {"End CSI 4~", "\x1b[4~", {0x4F00}},
    {"PgUp", "\x1b[5~", {0x4900}},
    {"PgDn", "\x1b[6~", {0x5100}},
    {"rxvt Home", "\x1b[7~", {0x4700}},
    {"rxvt End", "\x1b[8~", {0x4F00}},
    // Function keys.
    {"F1 SS3", "\x1bOP", {0x3B00}},
    {"F2 SS3", "\x1bOQ", {0x3C00}},
    {"F3 SS3", "\x1bOR", {0x3D00}},
    {"F4 SS3", "\x1bOS", {0x3E00}},
    {"F1 PuTTY", "\x1b[11~", {0x3B00}},
    {"F2 PuTTY", "\x1b[12~", {0x3C00}},
    {"F3 PuTTY", "\x1b[13~", {0x3D00}},
    {"F4 PuTTY", "\x1b[14~", {0x3E00}},
    {"F1 Linux", "\x1b[[A", {0x3B00}},
    {"F2 Linux", "\x1b[[B", {0x3C00}},
    {"F3 Linux", "\x1b[[C", {0x3D00}},
    {"F4 Linux", "\x1b[[D", {0x3E00}},
    {"F5 Linux", "\x1b[[E", {0x3F00}},
    {"F5", "\x1b[15~", {0x3F00}},
    {"F6", "\x1b[17~", {0x4000}},
    {"F7", "\x1b[18~", {0x4100}},
    {"F8", "\x1b[19~", {0x4200}},
    {"F9", "\x1b[20~", {0x4300}},
    {"F10", "\x1b[21~", {0x4400}},
    {"F11", "\x1b[23~", {0x8500}},
    {"F12", "\x1b[24~", {0x8600}},
    // Modified keys.
    {"Shift+Up", "\x1b[1;2A", {0x4800}},
    {"Alt+Up", "\x1b[1;3A", {0x9800}},
    {"Ctrl+Up", "\x1b[1;5A", {0x8D00}},
    {"Ctrl+Right", "\x1b[1;5C", {0x7400}},
    {"Ctrl+Left", "\x1b[1;5D", {0x7300}},
    {"Ctrl+Home", "\x1b[1;5H", {0x7700}},
    {"Ctrl+End", "\x1b[1;5F", {0x7500}},
    {"Ctrl+PgUp", "\x1b[5;5~", {0x8400}},
    {"Ctrl+PgDn", "\x1b[6;5~", {0x7600}},
    {"Alt+Del", "\x1b[3;3~", {0xA300}},
    {"Shift+F1", "\x1b[1;2P", {0x5400}},
    {"Ctrl+F1", "\x1b[1;5P", {0x5E00}},
    {"Alt+F4", "\x1b[1;3S", {0x6B00}},
    {"Ctrl+F5", "\x1b[15;5~", {0x6200}},
    {"Shift+F10", "\x1b[21;2~", {0x5D00}},
    {"Alt+F12", "\x1b[24;3~", {0x8C00}},
    {"Ctrl+F11", "\x1b[23;5~", {0x8900}},
    {"old xterm SS3 Ctrl+Up", "\x1bO5A", {0x8D00}},
    // Sub-parameters after ':' (the event type of kitty-style reports, 1
    // a press, 2 a repeat): the key, and nothing of them typed.
    {"Ctrl+Up, a press", "\x1b[1;5:1A", {0x8D00}},
    {"Alt+Down, a repeat", "\x1b[1;3:2B", {0xA000}},
    {"Ctrl+Del, a press", "\x1b[3;5:1~", {0x9300}},
    {"Ctrl+F5, a press", "\x1b[15;5:1~", {0x6200}},
    {"Shift+F1, a press", "\x1b[1;2:1P", {0x5400}},
    {"Ctrl+Left, then a key", "\x1b[1;5:1Dq", {0x7300, 0x1071}},
    {"two sub-parameters", "\x1b[1;5:1:0C", {0x7400}},
    // Meta (xterm's 8, Super in other terminals) is Alt, with any others.
    {"Meta+Up", "\x1b[1;9A", {0x9800}},
    {"Meta+Shift+Down", "\x1b[1;10B", {0xA000}},
    {"Meta+Alt+Right", "\x1b[1;11C", {0x9D00}},
    {"Meta+Ctrl+Left", "\x1b[1;13D", {0x9B00}},
    {"Meta+Ctrl+Alt+Shift+End", "\x1b[1;16F", {0x9F00}},
    {"Meta+Del", "\x1b[3;9~", {0xA300}},
    {"Meta+Ctrl+PgDn", "\x1b[6;13~", {0xA100}},
    {"Meta+F1", "\x1b[1;9P", {0x6800}},
    {"Meta+Shift+F12", "\x1b[24;10~", {0x8C00}},
    {"SS3 Meta+Home", "\x1bO9H", {0x9700}},
    {"Hyper is no PC modifier: Up", "\x1b[1;17A", {0x4800}},
    {"Hyper+Ctrl: Ctrl+Up", "\x1b[1;21A", {0x8D00}},
    {"Shift+Tab", "\x1b[Z", {0x0F00}},
    {"rxvt Shift+Up", "\x1b[a", {0x4800}},
    {"rxvt Ctrl+Up", "\x1bOa", {0x8D00}},
    {"rxvt Shift+Ins", "\x1b[2$", {0x5200}},
    {"rxvt Ctrl+Del", "\x1b[3^", {0x9300}},
    {"rxvt Ctrl+Shift+PgUp", "\x1b[5@", {0x8400}},
    {"ESC ESC CSI: Alt+Up", "\x1b\x1b[A", {0x9800}},
    {"ESC ESC SS3: Alt+F1", "\x1b\x1bOP", {0x6800}},
    {"keypad Enter", "\x1bOM", {0x1C0D}},
    {"keypad 7", "\x1bOw", {0x4737}},
    {"keypad 0, the first digit", "\x1bOp", {0x5230}},
    {"keypad 9, the last digit", "\x1bOy", {0x4939}},
    // Unknown or unwanted sequences are swallowed whole.
    {"bracketed paste marks", "\x1b[200~x\x1b[201~", {0x2D78}},
    {"device attributes reply", "\x1b[?1;2c", {}},
    {"SGR mouse report", "\x1b[<0;10;20M", {}},
    {"focus in and out", "\x1b[I\x1b[O", {}},
    {"unknown CSI n~", "\x1b[99~", {}},
    {"unknown CSI final", "\x1b[1;5X", {}},
    {"unknown SS3", "\x1bOZ", {}},
    {"kitty CSI u", "\x1b[57399;5u", {}},
    {"long parameter list", "\x1b[12;34;56;78;90;12;34;56;78;90;1q", {}},
    {"intermediate byte", "\x1b[0 q", {}},
    {"unknown then a key", "\x1b[99~q", {0x1071}},
    // What terminals send unasked: replies, reports, marks.
    {"OSC colour reply ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\" "a", {0x1E61}},
    {"OSC title ended by BEL", "\x1b]0;title\x07" "a", {0x1E61}},
    {"DCS reply", "\x1bP1$r0m\x1b\\" "a", {0x1E61}},
    {"APC string", "\x1b_Gi=1;OK\x1b\\" "a", {0x1E61}},
    {"PM string", "\x1b^private\x1b\\" "a", {0x1E61}},
    {"SOS string", "\x1bXstart of string\x1b\\" "a", {0x1E61}},
    {"control bytes inside a string", "\x1b]52;c;\r\n\t\x03\x07" "a", {0x1E61}},
    {"CAN cancels a string", "\x1b]0;x\x18" "a", {0x1E61}},
    {"ESC inside a string ends it and starts a key", "\x1b]0;x\x1b[A", {0x4800}},
    {"X10 mouse report", "\x1b[M !!" "a", {0x1E61}},
    {"X10 mouse report of bytes that look like keys", "\x1b[M#\x7f\r" "a", {0x1E61}},
    {"X10 mouse report in UTF-8 coordinates", "\x1b[M \xc2\xa0!" "a", {0x1E61}},
    {"urxvt mouse report", "\x1b[32;10;20M" "a", {0x1E61}},
    {"SGR mouse release", "\x1b[<0;10;20m" "a", {0x1E61}},
    {"Alt+] (ESC ] alone)", "\x1b]", {0x1B00}},
    {"broken sequence then Enter", "\x1b[1;\r", {0x1C0D}},
    // A paste types up to its first line end, never the line end itself.
    {"paste up to its first CR", "\x1b[200~ab\rcd\r\x1b[201~", {0x1E61, 0x3062}},
    {"paste up to its first LF", "\x1b[200~ab\ncd\x1b[201~x", {0x1E61, 0x3062, 0x2D78}},
    {"paste of a line end first: nothing", "\x1b[200~\rab\x1b[201~", {}},
    {"Enter after the paste is pressed", "\x1b[200~a\r\rb\x1b[201~\r", {0x1E61, 0x1C0D}},
    {"keypad Enter in a paste is a line end", "\x1b[200~a\x1bOMb\x1b[201~", {0x1E61}},
    {"Alt+Enter in a paste is a line end", "\x1b[200~a\x1b\rb\x1b[201~", {0x1E61}},
    {"keys in a paste", "\x1b[200~\x1b[A\xd0\x94\x1b[201~", {0x4800, 0x2684}},
    {"pasted ESC [ M leaves the end mark whole", "\x1b[200~a\x1b[M\x1b[201~b", {0x1E61, 0x3062}},
    {"pasted ESC before the end mark", "\x1b[200~a\x1b\x1b[201~b", {0x1E61, 0x011B, 0x3062}},
    {"start marks inside a paste", "\x1b[200~a\x1b[200~b\rc\x1b[200~d\x1b[201~e", {0x1E61, 0x3062, 0x1265}},
    {"an end mark alone", "\x1b[201~a", {0x1E61}},
    // UTF-8 text becomes code page 866.
    {"Cyrillic capital", "\xd0\x94", {0x2684}},            // Д on the L key
    {"Cyrillic small", "\xd0\xb6", {0x27A6}},              // ж on the ; key
    {"yo", "\xd1\x91\xd0\x81", {0x29F1, 0x29F0}},          // ё Ё
    {"box drawing typed", "\xe2\x96\x91", {0x00B0}},       // ░ has no key
    {"degree sign", "\xc2\xb0", {0x00F8}},
    {"no code page 866 form: dropped", "a\xe2\x82\xac" "b", {0x1E61, 0x3062}},  // €
    {"four-byte character dropped", "\xf0\x9f\x98\x80", {}},
    {"invalid byte dropped", "\xff" "a", {0x1E61}},
    {"stray continuation dropped", "\x80" "a", {0x1E61}},
    {"cut-short character dropped", "\xd0" "a", {0x1E61}},
    {"overlong form dropped", "\xe0\x80\xaf", {}},
    {"text", "Hi \xd0\x93\xd0\xab", {0x2348, 0x1769, 0x3920, 0x1683, 0x1F9B}},  // Hi ГЫ
};
// clang-format on

}  // namespace

TEST(KeyDecoder, Table) {
    for (const auto& r : kTable) EXPECT_EQ(hex(decode(r.bytes)), hex(r.expect)) << r.what;
}

TEST(KeyDecoder, TableOneBytePerRead) {
    for (const auto& r : kTable) EXPECT_EQ(hex(decode_bytewise(r.bytes)), hex(r.expect)) << r.what;
}

TEST(KeyDecoder, AllTableKeysInOneBuffer) {
    // Everything of the table typed ahead in one buffer decodes to the keys
    // one after the other (lone ESCs excepted: they need silence).
    std::string all;
    words expect;
    for (const auto& r : kTable) {
        std::string b = r.bytes;
        if (b == "\x1b" || b == "\x1b\x1b" || b == "\x1b[" || b == "\x1bO" || b == "\x1b]") continue;
        if (b.size() >= 2 && b[0] == '\x1b' && b[1] == '\x1b') continue;
        if (b == std::string(1, '\0')) continue;
        all += b;
        expect.insert(expect.end(), r.expect.begin(), r.expect.end());
    }
    EXPECT_EQ(hex(decode(all)), hex(expect));
}

TEST(KeyDecoder, LoneEscIsDecidedBySilenceNotByTheEndOfABuffer) {
    key_decoder d;
    words out;
    const std::uint8_t esc = 0x1B;
    d.feed(&esc, 1, 1000, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(d.pending());
    EXPECT_EQ(d.wait_ms(1000), key_decoder::esc_timeout_ms);
    d.tick(1000 + key_decoder::esc_timeout_ms - 1, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(d.wait_ms(1000 + key_decoder::esc_timeout_ms - 1), 1);
    d.tick(1000 + key_decoder::esc_timeout_ms, out);
    EXPECT_EQ(hex(out), hex({0x011B}));
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(d.wait_ms(2000), -1);
}

// The silence that tells a lone Esc from the start of a sequence: long enough
// for a sequence's bytes to come together, too short to be felt.
static_assert(key_decoder::esc_timeout_ms >= 25 && key_decoder::esc_timeout_ms <= 50,
              "the Esc timeout should stay between 25 and 50 ms");

TEST(KeyDecoder, SequenceAfterAKeyEndsTheBufferWithEsc) {
    key_decoder d;
    words out;
    std::string b = "\x1b[A\x1b";
    d.feed(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), 0, out);
    EXPECT_EQ(hex(out), hex({0x4800}));
    d.tick(key_decoder::esc_timeout_ms, out);
    EXPECT_EQ(hex(out), hex({0x4800, 0x011B}));
}

TEST(KeyDecoder, EscThenLetterWithinTheTimeoutIsAlt) {
    key_decoder d;
    words out;
    const std::uint8_t esc = 0x1B, x = 'x';
    d.feed(&esc, 1, 0, out);
    d.tick(10, out);
    d.feed(&x, 1, 20, out);
    EXPECT_EQ(hex(out), hex({0x2D00}));
}

TEST(KeyDecoder, EscThenLetterAfterTheTimeoutAreTwoKeys) {
    key_decoder d;
    words out;
    const std::uint8_t esc = 0x1B, x = 'x';
    d.feed(&esc, 1, 0, out);
    d.tick(40, out);
    d.feed(&x, 1, 50, out);
    EXPECT_EQ(hex(out), hex({0x011B, 0x2D78}));
}

TEST(KeyDecoder, SplitSequencesAcrossFeeds) {
    struct split {
        std::vector<std::string> parts;
        words expect;
    };
    // clang-format off
    const split cases[] = {
        {{"\x1b", "[A"}, {0x4800}},
        {{"\x1b[", "A"}, {0x4800}},
        {{"\x1b[1;", "5A"}, {0x8D00}},
        {{"\x1b[2", "4~"}, {0x8600}},
        {{"\x1bO", "P"}, {0x3B00}},
        {{"\xd0", "\x94"}, {0x2684}},
        {{"\xe2\x96", "\x91"}, {0x00B0}},
        {{"a\xd0", "\xb6" "b"}, {0x1E61, 0x27A6, 0x3062}},
    };
    // clang-format on
    for (const auto& c : cases) {
        key_decoder d;
        words out;
        std::int64_t t = 0;
        for (const auto& p : c.parts) {
            d.feed(reinterpret_cast<const std::uint8_t*>(p.data()), p.size(), t, out);
            t += 10;  // shorter than the timeouts
            d.tick(t, out);
        }
        d.tick(t + 1000, out);
        EXPECT_EQ(hex(out), hex(c.expect)) << c.parts[0];
    }
}

TEST(KeyDecoder, SequenceCutShortIsDroppedAfterSilence) {
    key_decoder d;
    words out;
    std::string b = "\x1b[1;5";
    d.feed(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), 0, out);
    d.tick(key_decoder::esc_timeout_ms, out);
    EXPECT_TRUE(d.pending());  // parameters began: it waits the longer timeout
    d.tick(key_decoder::seq_timeout_ms, out);
    EXPECT_FALSE(d.pending());
    EXPECT_TRUE(out.empty());
    const std::uint8_t a = 'A';
    d.feed(&a, 1, 200, out);
    EXPECT_EQ(hex(out), hex({0x1E41}));
}

TEST(KeyDecoder, ControlStringEndsAtItsCapOrAfterSilence) {
    // A string that runs past the cap is given up: what follows is keys.
    std::string long_one = "\x1b]" + std::string(key_decoder::kMaxString, 'A');
    EXPECT_EQ(hex(decode(long_one + "b")), hex({0x3062}));
    EXPECT_EQ(hex(decode(long_one.substr(0, long_one.size() - 8) + "b\x07"
                                                                   "c")),
              hex({0x2E63}));
    // One cut short is dropped after silence; the next bytes are keys.
    key_decoder d;
    words out;
    std::string cut = "\x1bP1$r";
    d.feed(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size(), 0, out);
    d.tick(key_decoder::seq_timeout_ms - 1, out);
    EXPECT_TRUE(d.pending());
    d.tick(key_decoder::seq_timeout_ms, out);
    EXPECT_FALSE(d.pending());
    const std::uint8_t b = 'b';
    d.feed(&b, 1, 200, out);
    EXPECT_EQ(hex(out), hex({0x3062}));
    // Its introducer alone is Alt + that key.
    const std::pair<std::string, std::uint16_t> alone[] = {
        {"\x1bP", key::alt('p')}, {"\x1bX", key::alt('x')}, {"\x1b]", 0x1B00}};
    for (const auto& [bytes, word] : alone) EXPECT_EQ(hex(decode(bytes)), hex({word})) << bytes;
}

TEST(KeyDecoder, DropPendingSwallowsTheRestOfTheKey) {
    key_decoder d;
    words out;
    std::string first = "\x1b[1;", rest = "5Ab";
    d.feed(reinterpret_cast<const std::uint8_t*>(first.data()), first.size(), 0, out);
    d.drop_pending();
    d.feed(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size(), 1, out);
    EXPECT_EQ(hex(out), hex({0x3062}));
}

// A flush (drop_pending) during a paste throws away the rest of it up to its
// end mark, also what arrives after the flush.
TEST(KeyDecoder, DropPendingThrowsAwayThePasteToItsEnd) {
    struct flush_case {
        std::string before, after;
        words expect_before, expect_after;
    };
    // clang-format off
    const flush_case cases[] = {
        {"\x1b[200~abc", "def\rghi\x1b[201~x", {0x1E61, 0x3062, 0x2E63}, {0x2D78}},
        {"\x1b[200~a\rb", "c\x1b[201~x", {0x1E61}, {0x2D78}},
        {"\x1b[200~a\x1b[20", "1~x", {0x1E61}, {0x2D78}},       // the flush inside the end mark
        {"\x1b[200~a\x1b[201~", "bc", {0x1E61}, {0x3062, 0x2E63}},  // the paste is over
    };
    // clang-format on
    for (const auto& c : cases) {
        key_decoder d;
        words out;
        d.feed(reinterpret_cast<const std::uint8_t*>(c.before.data()), c.before.size(), 0, out);
        EXPECT_EQ(hex(out), hex(c.expect_before)) << c.before;
        d.drop_pending();
        out.clear();
        d.feed(reinterpret_cast<const std::uint8_t*>(c.after.data()), c.after.size(), 1, out);
        d.tick(1000, out);
        EXPECT_EQ(hex(out), hex(c.expect_after)) << c.before << " | " << c.after;
    }
}

// A paste whose end mark never comes is over after a long silence, so that
// Enter works again; before that a line end is still the paste's.
TEST(KeyDecoder, PasteWithoutItsEndMarkEndsAfterSilence) {
    key_decoder d;
    words out;
    std::string b = "\x1b[200~ab";
    d.feed(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), 0, out);
    EXPECT_EQ(d.wait_ms(0), key_decoder::paste_timeout_ms);
    d.tick(key_decoder::paste_timeout_ms - 1, out);
    EXPECT_TRUE(d.in_paste());
    d.tick(key_decoder::paste_timeout_ms, out);
    EXPECT_FALSE(d.in_paste());
    EXPECT_EQ(d.wait_ms(key_decoder::paste_timeout_ms), -1);
    const std::uint8_t cr = '\r';
    d.feed(&cr, 1, 2000, out);
    EXPECT_EQ(hex(out), hex({0x1E61, 0x3062, 0x1C0D}));
}

// Inside a paste silence is the terminal falling behind: an end mark cut
// short waits for its rest as long as the paste itself would.
TEST(KeyDecoder, AnEndMarkCutShortInAPasteWaitsForItsRest) {
    key_decoder d;
    words out;
    std::string first = "\x1b[200~a\x1b[20", rest = "1~\r";
    d.feed(reinterpret_cast<const std::uint8_t*>(first.data()), first.size(), 0, out);
    EXPECT_EQ(d.wait_ms(0), key_decoder::paste_timeout_ms);
    d.tick(key_decoder::paste_timeout_ms - 1, out);
    d.feed(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size(), key_decoder::paste_timeout_ms - 1,
           out);
    EXPECT_EQ(hex(out), hex({0x1E61, 0x1C0D}));
}

TEST(KeyDecoder, ResetForgetsAPartialKey) {
    key_decoder d;
    words out;
    const std::uint8_t esc = 0x1B, x = 'x';
    d.feed(&esc, 1, 0, out);
    d.reset();
    EXPECT_FALSE(d.pending());
    d.feed(&x, 1, 1, out);
    EXPECT_EQ(hex(out), hex({0x2D78}));
}

TEST(KeyDecoder, SingleByteCharset) {
    // KOI8-R: E4h is Д, C1h is а.
    std::array<std::int16_t, 128> map;
    map.fill(-1);
    map[0xE4 - 0x80] = 0x84;
    map[0xC1 - 0x80] = 0xA0;
    key_decoder d;
    d.set_single_byte(map);
    words out;
    std::string b = "\xe4\xc1\xff";
    d.feed(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), 0, out);
    EXPECT_EQ(hex(out), hex({0x2684, 0x21A0}));
}

// Typing in EUC-JP gives the keys that the same typing gives in UTF-8, also
// when a character is split across reads; a character cut short by a control
// code or by silence is dropped, the rest kept.
TEST(KeyDecoder, MultibyteCharsetTypesLikeUtf8) {
    struct row {
        std::string euc_jp, utf8;
        // clang-format off
    } rows[] = {
        {"\xA7\xA5\xA7\xD1", "Да"},
        {"x\xA7\xC1z", "xЯz"},
        {"\x1b\xA7\xA5", "\x1b" "Д"},            // Alt + Д
        {"\xB4\xC1\xA7\xA1", "А"},               // 漢 has no code page 866 form
        {"\xA7\r\xA7\xA2", "\rБ"},               // cut short by Enter
        {"\xA7\x7f\xA7\xA2", "\x7f" "Б"},        // by DEL, which is Backspace
        {"\xA7\xA5\x1b[A", "Д\x1b[A"},           // then an arrow
    };
    // clang-format on
    for (const row& r : rows) {
        for (bool bytewise : {false, true}) {
            charset::multibyte_input text("EUC-JP");
            ASSERT_TRUE(text.ok());
            key_decoder d;
            d.set_multibyte(&text);
            words out;
            std::int64_t t = 0;
            for (std::size_t i = 0; i < r.euc_jp.size();) {
                std::size_t n = bytewise ? 1 : r.euc_jp.size();
                d.feed(reinterpret_cast<const std::uint8_t*>(r.euc_jp.data() + i), n, t, out);
                d.tick(++t, out);
                i += n;
            }
            d.tick(t + 1000, out);
            EXPECT_EQ(hex(out), hex(decode(r.utf8))) << r.utf8 << (bytewise ? " byte by byte" : "");
        }
    }
    // Silence in the middle of a character drops it; the next one is whole.
    charset::multibyte_input text("EUC-JP");
    key_decoder d;
    d.set_multibyte(&text);
    words out;
    const std::uint8_t lead = 0xA7, rest[] = {0xA7, 0xA5};
    d.feed(&lead, 1, 0, out);
    d.tick(1000, out);
    EXPECT_FALSE(d.pending());
    d.feed(rest, 2, 1001, out);
    EXPECT_EQ(hex(out), hex(decode("Д")));
}

TEST(KeyDecoder, AgreesWithKeyHelpers) {
    EXPECT_EQ(hex(decode("\x1b"
                         "b")),
              hex({key::alt('b')}));
    EXPECT_EQ(hex(decode("\x1bOP")), hex({key::f(1)}));
    EXPECT_EQ(hex(decode("\x1b[24~")), hex({key::f(12)}));
    EXPECT_EQ(hex(decode("\x01")), hex({key::ctrl_a}));
    EXPECT_EQ(hex(decode("\n")), hex({key::ctrl_enter}));
}
