// SPDX-License-Identifier: MIT
// The console in a web browser. The program runs in a Worker: present()
// posts the page and the cursor to the page's main thread, which draws them
// on a canvas as a VGA text screen; the page posts the keyboard's events,
// which poll_keys() waits for (the Worker sleeps through Asyncify) and turns
// into key words, and its pointer events, posted as key events of their own
// (web_keys::mouse_from_page), into mouse events. The whole page is always
// in sight.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/web/web_imports.h"
#include "console/web/web_keys.h"

namespace {

class web_backend final : public con_backend {
public:
    void present(con_page page, const con_cursor& cursor) override {
        web_present(page.data(), static_cast<int>(page.size()), cursor.x, cursor.y, cursor.visible ? 1 : 0);
    }

    // The whole page is always in sight: no key is typed blind.
    con_keys poll_keys(int timeout_ms) override {
        con_keys in;
        take(in);
        // Even a wait of 0 ms lets the Worker take the page's messages.
        while (in.empty()) {
            web_wait_event(timeout_ms);
            take(in);
            if (timeout_ms >= 0) break;
        }
        return in;
    }

    void drop_input() override { web_drop_events(); }

    // A file of the page's origin-private file system.
    con_file_ptr open_file(const std::string& path) override { return con_platform_open_file(path); }

    [[noreturn]] void interrupt() override {
        web_interrupted();
        close();
        std::exit(130);
    }

private:
    // The events queued now, as key words (those that are keys) and mouse
    // events, in their order.
    static void take(con_keys& in) {
        char key[64], code[64];
        while (int mods = web_next_event(key, sizeof key, code, sizeof code)) {
            if (std::optional<con_mouse> m = web_keys::mouse_from_page(key, code, mods)) {
                in.mouse.push_back({in.keys.size(), *m});
                continue;
            }
            std::optional<std::uint16_t> w = web_keys::word(web_keys::from_page(key, code, mods));
            if (w) in.keys.push_back(*w);
        }
    }
};

web_backend g_backend;

}  // namespace

con_backend& con_platform_backend() { return g_backend; }
