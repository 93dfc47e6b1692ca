// SPDX-License-Identifier: MIT
// Saves a picture of gub_isp.exe's repeat menu as Wine shows it in a
// terminal: a text-mode image (code page 866 character and attribute per
// cell, 4000 bytes) for tools/make_windows_screen.sh to render. The count
// file goes into the session's own directory, removed at the end.
//   wine_screen GUB_ISP_EXE OUT.bin
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/cp866.h"
#include "tests/e2e/harness/tmux.h"
#include "tests/support/utf8.h"

using namespace e2e;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wine_screen GUB_ISP_EXE OUT.bin\n");
        return 2;
    }
    session s("env WINEDEBUG=-all wine " + session::quote(argv[1]) + " 2>/dev/null");
    auto step = [&](const std::string& text, const std::vector<std::string>& keys) {
        if (!s.wait_for_text(text, 30s)) {
            std::fprintf(stderr, "wine_screen: \"%s\" not shown\n%s", text.c_str(),
                         s.capture().dump().c_str());
            std::exit(1);
        }
        s.keys(keys);
    };
    step("Добро пожаловать", {"x"});
    step("Введите имя файла", {"m", "e", "n", "u", "Enter"});
    step("Введите N", {"1", "0", "0", "Enter"});
    step("Примерный объем", {"x"});
    step("Посчитать еще раз?", {});
    screen sc = s.settle();

    std::string bin;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
            const cell& c = sc.at(x, y);
            std::u32string cp = support::utf8_decode(c.ch);
            int b = cp.empty() ? ' ' : cp866::from_unicode(cp[0]);
            // Wine shows light grey on black in the terminal's own colours.
            cell k = c;
            if (k.fg == -1) k.fg = 7;
            if (k.bg == -1) k.bg = 0;
            int a = cga_attr(k);
            bin += static_cast<char>(b < 0 ? '?' : b);
            bin += static_cast<char>(a < 0 ? 0x07 : a);
        }
    s.keys({"Down", "Enter"});
    s.wait_exit(20s);
    s.release();
    FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(bin.data(), 1, bin.size(), f) != bin.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "wine_screen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
