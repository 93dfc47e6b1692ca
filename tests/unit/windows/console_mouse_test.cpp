// SPDX-License-Identifier: MIT
// The mouse in the Windows console: the console's input mode while the
// program runs and after it (Quick Edit included), and mouse records written
// into the console's input acting on the menu. They need a console: without
// one (ctest runs this program with pipes) they skip; the Wine end-to-end
// tests run them in a terminal, where Wine gives the program a console.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp866.h"
#include "console/keys.h"
#include "include/menu.h"
#include "include/my.h"

namespace {

class WindowsConsoleMouse : public ::testing::Test {
protected:
    void SetUp() override {
        in_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
        out_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (in_ == INVALID_HANDLE_VALUE || out_ == INVALID_HANDLE_VALUE || !GetConsoleMode(in_, &saved_) ||
            !GetConsoleScreenBufferInfo(out_, &info))
            GTEST_SKIP() << "no console (the Wine end-to-end tests run these in one)";
        window_ = info.srWindow;
        has_console_ = true;
    }
    void TearDown() override {
        if (has_console_) SetConsoleMode(in_, saved_ | ENABLE_EXTENDED_FLAGS);
        if (in_ != INVALID_HANDLE_VALUE) CloseHandle(in_);
        if (out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
    }

    // A mouse record at cell (x, y) of the page.
    INPUT_RECORD mouse(DWORD buttons, DWORD flags, int x, int y, DWORD state = 0) const {
        INPUT_RECORD r{};
        r.EventType = MOUSE_EVENT;
        r.Event.MouseEvent.dwMousePosition = {static_cast<SHORT>(window_.Left + x),
                                              static_cast<SHORT>(window_.Top + y)};
        r.Event.MouseEvent.dwButtonState = buttons;
        r.Event.MouseEvent.dwEventFlags = flags;
        r.Event.MouseEvent.dwControlKeyState = state;
        return r;
    }
    static INPUT_RECORD enter_key() {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = TRUE;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
        r.Event.KeyEvent.wVirtualScanCode = 0x1C;
        r.Event.KeyEvent.uChar.UnicodeChar = L'\r';
        return r;
    }
    void write(const std::vector<INPUT_RECORD>& recs) const {
        DWORD n = 0;
        ASSERT_TRUE(WriteConsoleInputW(in_, recs.data(), static_cast<DWORD>(recs.size()), &n));
        ASSERT_EQ(n, recs.size());
    }

    HANDLE in_ = INVALID_HANDLE_VALUE, out_ = INVALID_HANDLE_VALUE;
    DWORD saved_ = 0;
    SMALL_RECT window_{};
    bool has_console_ = false;
};

// While the program runs: the mouse as input, Quick Edit off (a click must
// neither select nor hold the output up). After it: the mode as found,
// Quick Edit and Insert mode included.
TEST_F(WindowsConsoleMouse, ModeAsFoundAfterTheProgram) {
    const DWORD base = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    const struct {
        const char* what;
        DWORD found;
    } rows[] = {
        {"Quick Edit and Insert on",
         base | ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE},
        {"Quick Edit off, Insert on", base | ENABLE_EXTENDED_FLAGS | ENABLE_INSERT_MODE},
        {"both off", base | ENABLE_EXTENDED_FLAGS},
        {"the mouse on already", base | ENABLE_EXTENDED_FLAGS | ENABLE_MOUSE_INPUT | ENABLE_QUICK_EDIT_MODE},
        {"the extended flags hidden", base},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(SetConsoleMode(in_, r.found));
        DWORD before = 0, running = 0, after = 0;
        ASSERT_TRUE(GetConsoleMode(in_, &before));
        con_backend& b = con_platform_backend();
        ASSERT_TRUE(b.open());
        ASSERT_TRUE(GetConsoleMode(in_, &running));
        b.close();
        ASSERT_TRUE(GetConsoleMode(in_, &after));
        EXPECT_EQ(running & (ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE),
                  DWORD{ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS})
            << "mode while running " << std::hex << running;
        EXPECT_EQ(after, before) << std::hex << "after " << after << ", before " << before;
    }
}

// Mouse records as the console writes them, then Enter: the item the menu
// gives, and whether the Enter was left unread (the clicks chose first).
TEST_F(WindowsConsoleMouse, RecordsActOnTheMenu) {
    const DWORD left = FROM_LEFT_1ST_BUTTON_PRESSED, right = RIGHTMOST_BUTTON_PRESSED;
    const int x = 30, yes = 10, no = 11;
    auto click = [&](int cx, int cy, DWORD flags = 0) {
        return std::vector<INPUT_RECORD>{mouse(left, flags, cx, cy), mouse(0, 0, cx, cy)};
    };
    auto join = [](std::vector<std::vector<INPUT_RECORD>> parts) {
        std::vector<INPUT_RECORD> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const DWORD wheel_down = 0xFF880000u, wheel_up = 0x00780000u;
    const struct {
        const char* what;
        std::vector<INPUT_RECORD> recs;
        int chosen;
        bool enter_left;
    } rows[] = {
        {"two clicks on НЕТ", join({click(x, no), click(x, no)}), 1, true},
        {"two clicks on НЕТ, the second flagged a double click",
         join({click(x, no), click(x, no, DOUBLE_CLICK)}), 1, true},
        {"one click on НЕТ", click(x, no), 1, false},
        {"two clicks on ДА", join({click(x, yes), click(x, yes)}), 0, true},
        {"pressed on ДА, moved to НЕТ and released there",
         {mouse(left, 0, x, yes), mouse(left, MOUSE_MOVED, x, no), mouse(0, 0, x, no)},
         0,
         false},
        {"the wheel down five times", std::vector<INPUT_RECORD>(5, mouse(wheel_down, MOUSE_WHEELED, x, yes)),
         1, false},
        {"the wheel down, then up",
         {mouse(wheel_down, MOUSE_WHEELED, x, yes), mouse(wheel_up, MOUSE_WHEELED, x, yes)},
         0,
         false},
        {"two right clicks on НЕТ",
         {mouse(right, 0, x, no), mouse(0, 0, x, no), mouse(right, 0, x, no), mouse(0, 0, x, no)},
         0,
         false},
        {"two clicks with Shift on НЕТ",
         {mouse(left, 0, x, no, SHIFT_PRESSED), mouse(0, 0, x, no, SHIFT_PRESSED),
          mouse(left, 0, x, no, SHIFT_PRESSED), mouse(0, 0, x, no, SHIFT_PRESSED)},
         0,
         false},
        {"moved over НЕТ", {mouse(0, MOUSE_MOVED, x, no), mouse(0, MOUSE_MOVED, x + 1, no)}, 0, false},
    };
    con_backend& b = con_platform_backend();
    ASSERT_TRUE(b.open());
    con_set_backend(&b);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        con_reset();
        const char* const items[2] = {"          ДА          "_866, "          НЕТ         "_866};
        menu m(" Посчитать еще раз? "_866, 26, 9, 2, items, 0, 19);
        m.on();
        FlushConsoleInputBuffer(in_);
        std::vector<INPUT_RECORD> recs = r.recs;
        recs.push_back(enter_key());
        write(recs);
        EXPECT_EQ(m.get(), r.chosen);
        EXPECT_EQ(con_key_ready() != 0, r.enter_left);
        con_key_flush();
    }
    con_set_backend(nullptr);
    b.close();
}

}  // namespace
