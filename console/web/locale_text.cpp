// SPDX-License-Identifier: MIT
// Text for the command line in a browser: the page's text is UTF-8.
#include "console/locale_text.h"

std::optional<std::string> con_locale_text(std::string_view utf8) { return std::string(utf8); }
