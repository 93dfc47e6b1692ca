// SPDX-License-Identifier: MIT
// Text for the locale's character set (the command line's texts), by iconv.
#include "console/locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>

std::optional<std::string> con_locale_text(std::string_view utf8) {
    std::setlocale(LC_CTYPE, "");
    const char* charset = nl_langinfo(CODESET);
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(256, '\0');  // grown as needed; the usage text needs that
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    std::size_t done = 0;
    bool ok = true;
    for (bool flushing = false;;) {
        char* o = out.data() + done;
        std::size_t o_left = out.size() - done;
        std::size_t r =
            flushing ? iconv(cd, nullptr, nullptr, &o, &o_left) : iconv(cd, &in, &in_left, &o, &o_left);
        done = static_cast<std::size_t>(o - out.data());
        if (r != static_cast<std::size_t>(-1)) {
            if (flushing) break;
            flushing = true;  // the shift back to the initial state, if any
            continue;
        }
        if (errno != E2BIG) {  // a character the set lacks, or broken input
            ok = false;
            break;
        }
        out.resize(out.size() * 2);
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(done);
    return out;
}
