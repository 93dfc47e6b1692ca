// SPDX-License-Identifier: MIT
// Saves the README's pictures of the program's screens: plays one dialogue
// (the name count.txt, N = 100, then НЕТ) against the test backend and writes
// six text-mode images (character and attribute per cell, 4000 bytes each)
// into the folder given, for tools/make_screens.sh to render.
//
//   readme_screens FOLDER
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "console/testing/test_backend.h"
#include "program/gub_isp.h"
#include "tests/support/temp_dir.h"

namespace {

// The test backend that also keeps the first picture in which the progress
// bar is full (its last cell holds a block), a screen shown without a wait.
class shots_backend : public test_backend {
public:
    std::optional<con_snapshot> full_bar;

    void changed(con_page page, const con_cursor& cursor) override {
        const std::uint8_t* c = &page[(10 * CON_COLS + 58) * 2];
        if (!full_bar && c[0] == 0xB2 && c[1] == 0x4F) full_bar = con_snap(page, cursor);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: readme_screens FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    // The count file goes into a directory of its own, removed at the end.
    support::temp_dir work("gub-screens");
    if (!work.ok() || ::chdir(work.path().c_str()) != 0) {
        std::perror("readme_screens: working directory");
        return 1;
    }

    // waits[k] is the picture shown when the program asked for batch k.
    shots_backend b;
    b.key(key::enter);  // the welcome
    b.type("count.txt");
    std::size_t name = b.batches_left();
    b.enter();
    b.type("100");
    std::size_t digits = b.batches_left();
    b.enter();
    b.key(key::for_char('k'));  // the size note
    std::size_t menu = b.batches_left();
    b.key(key::down).enter();  // НЕТ
    con_run_result r = con_test_run(b, gub_isp);
    if (r.exited || r.status != 0 || !b.full_bar || b.waits.size() != menu + 2) {
        std::fprintf(stderr, "readme_screens: the dialogue did not go as planned (status %d)\n", r.status);
        return 1;
    }

    const std::pair<const char*, con_snapshot> shots[] = {
        {"1-welcome", b.waits[0]},   {"2-name", b.waits[name]}, {"3-number", b.waits[digits]},
        {"4-progress", *b.full_bar}, {"5-menu", b.waits[menu]}, {"6-farewell", con_snap()},
    };
    for (const auto& [shot, picture] : shots) {
        std::string path = (out / (std::string(shot) + ".bin")).string();
        if (!con_save_bin(picture, path.c_str())) {
            std::fprintf(stderr, "readme_screens: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
