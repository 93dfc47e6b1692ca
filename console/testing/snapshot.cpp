// SPDX-License-Identifier: MIT
#include "console/testing/snapshot.h"

#include <cstdio>
#include <cstring>

#include "console/cp866.h"

std::string con_snapshot::text(int x0, int x1, int y) const {
    std::string out;
    char buf[4];
    for (int x = x0; x <= x1; ++x) {
        char32_t cp = cp866::to_unicode[ch(x, y)];
        if (cp == 0) cp = ' ';
        // put_utf8 gives the number of bytes it wrote, and buf has no terminating zero, so the
        // length must be passed on.
        out.append(buf, static_cast<std::size_t>(cp866::put_utf8(cp, buf)));
    }
    return out;
}

std::string con_snapshot::row(int y) const { return text(0, CON_COLS - 1, y); }

bool con_snapshot::operator==(const con_snapshot& o) const {
    // The page holds characters and attributes, so a change of colour alone makes two pictures
    // differ, as does a moved cursor that is hidden.
    return std::memcmp(page, o.page, sizeof page) == 0 && cur_x == o.cur_x && cur_y == o.cur_y &&
           cur_visible == o.cur_visible;
}

con_snapshot con_snap(con_page page, const con_cursor& cursor) {
    con_snapshot s;
    // The bytes are copied, so the picture stays as it was when the page changes; page must hold
    // at least CON_PAGE_BYTES.
    std::memcpy(s.page, page.data(), sizeof s.page);
    s.cur_x = cursor.x;
    s.cur_y = cursor.y;
    s.cur_visible = cursor.visible;
    return s;
}

con_snapshot con_snap() {
    return con_snap(con_page(con().page), {con().cur_x, con().cur_y, con_cursor_visible()});
}

bool con_save_bin(const con_snapshot& s, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(s.page, 1, sizeof s.page, f) == sizeof s.page;
    return std::fclose(f) == 0 && ok;
}
