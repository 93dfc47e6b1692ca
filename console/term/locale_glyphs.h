// The glyph table and the typed-byte map for the C library's locale
// (LC_CTYPE), from its own conversions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "charset.h"

// Each code page 866 byte as the locale writes it: UTF-8 in a UTF-8 locale;
// elsewhere the locale's own form of the character if it has one, else the
// line-drawing character, else '?'.
charset::output_table locale_glyphs(bool utf8);

// For a locale with a single-byte set that has characters above 7Fh (KOI8-R,
// CP1251, ...): map[b - 0x80] is the code page 866 byte of typed byte b, or
// -1. None for UTF-8 and for other locales, in which the terminal most
// likely sends UTF-8 all the same.
std::optional<std::array<std::int16_t, 128>> locale_input_map(bool utf8);
