// SPDX-License-Identifier: MIT
#include "console/file.h"

#include "console/console.h"
#include "console/cp866.h"

// Turns typed names into system names and opens output files, asking the backend in front or, with
// none, using UTF-8 names and the platform's opener.
bool con_utf8_file_name(const char* cp866_name, std::string& out) {
    out.clear();
    for (const char* p = cp866_name; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        char u[4];
        // Codes below 80h bypass the table and go in as themselves, one byte each.
        out.append(u, static_cast<std::size_t>(cp866::put_utf8(c < 0x80 ? c : cp866::to_unicode[c], u)));
    }
    return true;
}

bool con_file_name(const char* cp866_name, std::string& out) {
    con_backend* b = con_get_backend();
    return b ? b->file_name(cp866_name, out) : con_utf8_file_name(cp866_name, out);
}

con_file_ptr con_open_file(const std::string& path) {
    con_backend* b = con_get_backend();
    return b ? b->open_file(path) : con_platform_open_file(path);
}
