// SPDX-License-Identifier: MIT
// Windows console key events -> BIOS key words: each row is an event as the
// console reports it (virtual key, scan code, character, control key state)
// and the word a US PC keyboard gives for that key.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "console/windows/console_keys.h"

namespace {

using namespace windows_keys;

constexpr std::uint32_t lalt = left_alt, lctrl = left_ctrl, ext = enhanced;

struct row {
    const char* what;
    event e;
    std::uint16_t expect;
};

event down(std::uint16_t vk, std::uint16_t scan, char16_t ch, std::uint32_t state = 0) {
    return event{true, vk, scan, ch, state};
}
event up(std::uint16_t vk, std::uint16_t scan, char16_t ch, std::uint32_t state = 0) {
    return event{false, vk, scan, ch, state};
}

const row kTable[] = {
    // Typed characters with the scan codes of their keys.
    {"a", down(0x41, 0x1E, u'a'), 0x1E61},
    {"Shift+A", down(0x41, 0x1E, u'A', shift), 0x1E41},
    {"1", down(0x31, 0x02, u'1'), 0x0231},
    {"Shift+1", down(0x31, 0x02, u'!', shift), 0x0221},
    {"Space", down(0x20, 0x39, u' '), 0x3920},
    {"number pad 7, Num Lock on", down(0x67, 0x47, u'7'), 0x4737},
    {"number pad +", down(0x6B, 0x4E, u'+'), 0x4E2B},
    // Keys with control characters.
    {"Enter", down(0x0D, 0x1C, u'\r'), 0x1C0D},
    {"number pad Enter", down(0x0D, 0x1C, u'\r', ext), 0x1C0D},
    {"Ctrl+Enter", down(0x0D, 0x1C, u'\n', lctrl), 0x1C0A},
    {"Backspace", down(0x08, 0x0E, u'\b'), 0x0E08},
    {"Ctrl+Backspace", down(0x08, 0x0E, 0x7F, lctrl), 0x0E7F},
    {"Tab", down(0x09, 0x0F, u'\t'), 0x0F09},
    {"Shift+Tab", down(0x09, 0x0F, u'\t', shift), 0x0F00},
    {"Esc as Windows gives it", down(0x1B, 0x01, 0x1B), 0x011B},
    // Wine (in a terminal) reports a lone Esc with character 0; Windows gives
    // 1Bh. The key is Esc either way.
    {"Esc as Wine gives it", down(0x1B, 0x01, 0), 0x011B},
    // Ctrl+letters and Ctrl+C, which arrives as a key with processed input off.
    {"Ctrl+A", down(0x41, 0x1E, 0x01, lctrl), 0x1E01},
    {"Ctrl+C", down(0x43, 0x2E, 0x03, lctrl), 0x2E03},
    {"Ctrl+Z, right Ctrl", down(0x5A, 0x2C, 0x1A, right_ctrl), 0x2C1A},
    {"Ctrl+A without a character", down(0x41, 0x1E, 0, lctrl), 0x1E01},
    {"Ctrl+2 (NUL)", down(0x32, 0x03, 0, lctrl), 0x0300},
    // The cursor block, gray keys and the number pad with Num Lock off.
    {"Up", down(0x26, 0x48, 0, ext), 0x4800},
    {"Down", down(0x28, 0x50, 0, ext), 0x5000},
    {"Left", down(0x25, 0x4B, 0, ext), 0x4B00},
    {"Right", down(0x27, 0x4D, 0, ext), 0x4D00},
    {"Home", down(0x24, 0x47, 0, ext), 0x4700},
    {"End", down(0x23, 0x4F, 0, ext), 0x4F00},
    {"PgUp", down(0x21, 0x49, 0, ext), 0x4900},
    {"PgDn", down(0x22, 0x51, 0, ext), 0x5100},
    {"Insert", down(0x2D, 0x52, 0, ext), 0x5200},
    {"Delete", down(0x2E, 0x53, 0, ext), 0x5300},
    {"number pad Home, Num Lock off", down(0x24, 0x47, 0), 0x4700},
    {"Shift+Up", down(0x26, 0x48, 0, ext | shift), 0x4800},
    {"Ctrl+Left", down(0x25, 0x4B, 0, ext | lctrl), 0x7300},
    {"Ctrl+Right", down(0x27, 0x4D, 0, ext | lctrl), 0x7400},
    {"Ctrl+Home", down(0x24, 0x47, 0, ext | lctrl), 0x7700},
    {"Ctrl+End", down(0x23, 0x4F, 0, ext | lctrl), 0x7500},
    {"Ctrl+PgUp", down(0x21, 0x49, 0, ext | lctrl), 0x8400},
    {"Ctrl+PgDn", down(0x22, 0x51, 0, ext | lctrl), 0x7600},
    {"Alt+Up", down(0x26, 0x48, 0, ext | lalt), 0x9800},
    // Function keys, alone and with each modifier.
    {"F1", down(0x70, 0x3B, 0), 0x3B00},
    {"F10", down(0x79, 0x44, 0), 0x4400},
    {"F11", down(0x7A, 0x57, 0), 0x8500},
    {"F12", down(0x7B, 0x58, 0), 0x8600},
    {"Shift+F1", down(0x70, 0x3B, 0, shift), 0x5400},
    {"Ctrl+F1", down(0x70, 0x3B, 0, lctrl), 0x5E00},
    {"Alt+F1", down(0x70, 0x3B, 0, lalt), 0x6800},
    {"Shift+F12", down(0x7B, 0x58, 0, shift), 0x8800},
    {"Alt+F12", down(0x7B, 0x58, 0, lalt), 0x8C00},
    // Alt with a letter or digit: the scan code alone.
    {"Alt+B", down(0x42, 0x30, u'b', lalt), 0x3000},
    {"Alt+X, right Alt", down(0x58, 0x2D, u'x', right_alt), 0x2D00},
    {"Alt+B on the Russian layout", down(0x42, 0x30, u'и', lalt), 0x3000},
    {"Alt+1", down(0x31, 0x02, u'1', lalt), 0x7800},
    {"Alt+9", down(0x39, 0x0A, u'9', lalt), 0x8000},
    {"Alt+0", down(0x30, 0x0B, u'0', lalt), 0x8100},
    {"Alt+-", down(0xBD, 0x0C, u'-', lalt), 0x8200},
    {"Alt+=", down(0xBB, 0x0D, u'=', lalt), 0x8300},
    {"Alt+Enter", down(0x0D, 0x1C, u'\r', lalt), 0x1C00},
    // Cyrillic becomes code page 866, with the key of the Russian layout.
    {"й", down(0x51, 0x10, u'й'), 0x10A9},
    {"Shift+Я", down(0x5A, 0x2C, u'Я', shift), 0x2C9F},
    {"ё", down(0xC0, 0x29, u'ё'), 0x29F1},
    {"ж with no key (Wine from UTF-8 input)", down(0, 0, u'ж'), 0x27A6},
    {"Ж entered as Alt + number pad digits", up(0x12, 0x38, u'Ж', 0), 0x2786},
    // AltGr (Ctrl+Alt) types its character.
    {"AltGr+Q typing @", down(0x51, 0x10, u'@', right_alt | lctrl), 0x0340},
    // Nothing to deliver.
    {"release of a", up(0x41, 0x1E, u'a'), 0},
    {"Shift alone", down(0x10, 0x2A, 0, shift), 0},
    {"Ctrl alone", down(0x11, 0x1D, 0, lctrl), 0},
    {"Alt alone", down(0x12, 0x38, 0, lalt), 0},
    {"Caps Lock", down(0x14, 0x3A, 0), 0},
    {"a character outside code page 866", down(0, 0, u'€'), 0},
};

TEST(ConsoleKeys, EventsBecomeTheKeyWordsOfAPcKeyboard) {
    for (const row& r : kTable) {
        char want[8], got[8];
        std::snprintf(want, sizeof want, "%04X", r.expect);
        std::snprintf(got, sizeof got, "%04X", word(r.e));
        EXPECT_STREQ(got, want) << r.what;
    }
}

}  // namespace
