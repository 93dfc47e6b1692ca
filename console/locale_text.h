// SPDX-License-Identifier: MIT
// Text in the character set of the user's locale (the console's code page on
// Windows), for what is written outside the console page: the command line's
// answers. con_locale_text is defined by the platform's library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-8 text in the locale's character set; nothing when that set cannot
// hold every character of it.
std::optional<std::string> con_locale_text(std::string_view utf8);

// Whether the user's texts (the command line's, the console's own notice)
// are the Russian ones: wherever the locale's character set holds the
// Russian alphabet (UTF-8, KOI8-R, CP1251, code page 866, ISO-8859-5, ...);
// elsewhere (the C and POSIX locales, Latin-only sets) the English ones,
// never question marks or stray bytes.
inline bool con_locale_russian() {
    return con_locale_text("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя").has_value();
}
