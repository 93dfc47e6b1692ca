// SPDX-License-Identifier: MIT
// Text for the console's code page (the command line's texts).
#include "console/locale_text.h"

#include <windows.h>

// Converts by way of UTF-16, and gives nullopt for malformed UTF-8 or a character the code page
// lacks, never a substitute.
std::optional<std::string> con_locale_text(std::string_view utf8) {
    if (utf8.empty()) return std::string();
    UINT cp = GetConsoleOutputCP();
    // Zero means the call failed, as without a console.
    if (cp == 0) cp = GetACP();
    int n = static_cast<int>(utf8.size());
    int wn = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n, nullptr, 0);
    if (wn <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wn), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, wide.data(), wn);
    // Must precede the calls below: for CP_UTF8 WideCharToMultiByte rejects both this flag and a
    // lossy pointer.
    if (cp == CP_UTF8) return std::string(utf8);
    BOOL lossy = FALSE;
    int on = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, wide.data(), wn, nullptr, 0, nullptr, &lossy);
    if (on <= 0 || lossy) return std::nullopt;
    std::string out(static_cast<std::size_t>(on), '\0');
    WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, wide.data(), wn, out.data(), on, nullptr, nullptr);
    return out;
}
