/*
 * Builds the table of bytes to send for the 256 code page 866 cells, and the map from typed high
 * bytes back to code page 866. A cell takes the first form that works: ASCII, UTF-8 if asked for,
 * the locale's own bytes, a line-drawing character, then '?'. Without UTF-8 both results follow
 * LC_CTYPE at the time of the call, so the locale must be set first.
 */
#include "locale_glyphs.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "../cp866.h"

namespace {

// The line-drawing fallback for a locale that is not UTF-8 (VT100 set).
char acs_for(char32_t cp) {
    // Double and mixed lines fold into single ones: 2554h and 250Ch both give 'l'. 0 sends the
    // caller on to '?'.
    switch (cp) {
    case 0x2500: case 0x2550: return 'q';
    case 0x2502: case 0x2551: return 'x';
    case 0x250C: case 0x2552: case 0x2553: case 0x2554: return 'l';
    case 0x2510: case 0x2555: case 0x2556: case 0x2557: return 'k';
    case 0x2514: case 0x2558: case 0x2559: case 0x255A: return 'm';
    case 0x2518: case 0x255B: case 0x255C: case 0x255D: return 'j';
    case 0x251C: case 0x255E: case 0x255F: case 0x2560: return 't';
    case 0x2524: case 0x2561: case 0x2562: case 0x2563: return 'u';
    case 0x252C: case 0x2564: case 0x2565: case 0x2566: return 'w';
    case 0x2534: case 0x2567: case 0x2568: case 0x2569: return 'v';
    case 0x253C: case 0x256A: case 0x256B: case 0x256C: return 'n';
    case 0x2591: case 0x2592: case 0x2593: return 'a';
    case 0x2588: case 0x2580: case 0x2584: case 0x258C: case 0x2590: case 0x25A0: return '0';
    case 0x00B0: return 'f';
    case 0x2219: case 0x00B7: case 0x2022: return '~';
    default: return 0;
    }
}

}  // namespace

charset::output_table locale_glyphs(bool utf8) {
    charset::output_table table{};
    for (int b = 0; b < 256; ++b) {
        charset::glyph& g = table[static_cast<std::size_t>(b)];
        char32_t cp = cp866::to_unicode[b];
        if (cp == 0) cp = ' ';
        g.acs = false;
        // Byte 0 is left out because it is sent as a plain blank.
        g.redo = (b < 0x20 || b == 0x7F) && b != 0;  // the PC symbol glyphs
        if (cp < 0x80) {
            g.s[0] = static_cast<char>(cp);
            g.len = 1;
            continue;
        }
        if (utf8) {
            g.len = static_cast<std::uint8_t>(cp866::put_utf8(cp, g.s));
            continue;
        }
        // A fresh state for each character, so no shift state carries over from the one before.
        std::mbstate_t st{};
        char buf[MB_LEN_MAX > 8 ? MB_LEN_MAX : 8];
        std::size_t n = std::wcrtomb(buf, static_cast<wchar_t>(cp), &st);
        // Failure is the largest size_t, so it is tested by name; a form over 6 bytes is refused
        // too.
        bool ok = n != static_cast<std::size_t>(-1) && n > 0 && n < sizeof g.s;
        for (std::size_t i = 0; ok && i < n; ++i)
            if (static_cast<unsigned char>(buf[i]) < 0x20 || buf[i] == 0x7F) ok = false;
        if (ok && n == 1 && static_cast<unsigned char>(buf[0]) >= 0x80 &&
            static_cast<unsigned char>(buf[0]) < 0xA0)
            ok = false;  // C1 controls
        if (ok) {
            std::memcpy(g.s, buf, n);
            g.len = static_cast<std::uint8_t>(n);
            g.redo = true;
        } else if (char a = acs_for(cp)) {
            g.s[0] = a;
            g.len = 1;
            g.acs = true;
        } else {
            g.s[0] = '?';
            g.len = 1;
        }
    }
    return table;
}

std::optional<std::array<std::int16_t, 128>> locale_input_map(bool utf8) {
    // In a multibyte locale a lone byte need not be a character, so no per-byte map can serve.
    if (utf8 || MB_CUR_MAX != 1) return std::nullopt;
    std::array<std::int16_t, 128> map;
    bool any = false;
    for (int b = 0x80; b < 0x100; ++b) {
        wchar_t wc = 0;
        std::mbstate_t st{};
        char c = static_cast<char>(b);
        std::size_t n = std::mbrtowc(&wc, &c, 1, &st);
        // Byte E0h lands in entry 96; one the locale cannot convert alone gets -1.
        map[static_cast<std::size_t>(b - 0x80)] = static_cast<std::int16_t>(
            n == 1 ? cp866::from_unicode(static_cast<char32_t>(wc)) : -1);
        if (n == 1) any = true;
    }
    // No high byte converted at all, so there is no map to offer.
    if (!any) return std::nullopt;
    return map;
}
