// SPDX-License-Identifier: MIT
// Text in the character set of the user's locale (the console's code page on
// Windows), for what is written outside the console page: the command line's
// answers. Defined by the platform's library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-8 text in the locale's character set; nothing when that set cannot
// hold every character of it.
std::optional<std::string> con_locale_text(std::string_view utf8);
