// SPDX-License-Identifier: MIT
#include "console/file.h"

#include "console/cp866.h"

// Converts a code page 866 name to UTF-8 byte by byte, replacing out's contents.
bool con_utf8_file_name(const char* cp866_name, std::string& out) {
    out.clear();
    for (const char* p = cp866_name; *p; ++p) {
        // Unsigned, or letters from 0x80 up could index the table negatively.
        auto c = static_cast<unsigned char>(*p);
        char u[4];
        out.append(u, static_cast<std::size_t>(cp866::put_utf8(c < 0x80 ? c : cp866::to_unicode[c], u)));
    }
    return true;
}
