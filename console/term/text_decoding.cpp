// SPDX-License-Identifier: MIT
#include "console/term/text_decoding.h"

#include "console/cp866.h"

// Turns one typed character into its code page 866 byte: UTF-8 is computed here, a single byte is
// looked up, other charsets go to the converter. Callers ask again after each byte, so only the
// newest one is checked.
int utf8_text::decode(const std::uint8_t* bytes, std::size_t n) const {
    std::uint8_t lead = bytes[0];
    std::size_t len = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return none;  // a stray continuation byte or an invalid one
    }
    // Tested before the length, so that Esc after a lead byte gives broken, not more.
    if (n > 1 && (bytes[n - 1] & 0xC0) != 0x80) return broken;
    if (n < len) return more;
    // D0 90: 10h from the lead, shifted by 6, plus 10h gives U+0410.
    char32_t cp = lead & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (bytes[i] & 0x3F);
    // An overlong form, a code point past Unicode's or a surrogate.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return none;
    int c = cp866::from_unicode(cp);
    return c >= 0 ? c : none;
}

int single_byte_text::decode(const std::uint8_t* bytes, std::size_t /*n*/) const {
    int c = map_[bytes[0] - 0x80];
    return c >= 0 ? c : none;
}

int multibyte_text::decode(const std::uint8_t* bytes, std::size_t n) const {
    std::uint8_t last = bytes[n - 1];
    // Keeps a control key from being swallowed by an unfinished character.
    if (n > 1 && (last < 0x20 || last == 0x7F)) return broken;
    return in_.decode(bytes, n);
}
