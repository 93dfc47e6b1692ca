// SPDX-License-Identifier: MIT
// The Windows console itself: the page in a window made too small and then
// large enough again, and the command line's texts in the console's code
// page. They need a console: without one (ctest runs this program with
// pipes) they skip; the Wine end-to-end tests run them in a terminal, where
// Wine gives the program a console.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/cp866.h"
#include "console/locale_text.h"
#include "include/my.h"

namespace {

// The console's screen buffer, or a skip without one.
class WindowsConsole : public ::testing::Test {
protected:
    void SetUp() override {
        out_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (out_ == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(out_, &info))
            GTEST_SKIP() << "no console (the Wine end-to-end tests run these in one)";
        saved_ = info;
        saved_cp_ = GetConsoleOutputCP();
    }
    void TearDown() override {
        if (out_ == INVALID_HANDLE_VALUE) return;
        if (saved_cp_) SetConsoleOutputCP(saved_cp_);
        resize(saved_.dwSize.X, saved_.dwSize.Y, saved_.srWindow);
        CloseHandle(out_);
    }
    // A buffer of cols x rows shown whole in the window.
    bool resize(int cols, int rows) {
        return resize(static_cast<SHORT>(cols), static_cast<SHORT>(rows),
                      SMALL_RECT{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)});
    }
    bool resize(SHORT cols, SHORT rows, SMALL_RECT window) {
        SMALL_RECT one{0, 0, 0, 0};  // the window first made to fit any buffer
        return SetConsoleWindowInfo(out_, TRUE, &one) &&
               SetConsoleScreenBufferSize(out_, COORD{cols, rows}) &&
               SetConsoleWindowInfo(out_, TRUE, &window);
    }
    // The first n characters of row y of the buffer; the attribute of one cell.
    std::wstring text(int y, int n) const {
        std::wstring s(static_cast<std::size_t>(n), L'\0');
        DWORD got = 0;
        ReadConsoleOutputCharacterW(out_, s.data(), static_cast<DWORD>(n), COORD{0, static_cast<SHORT>(y)},
                                    &got);
        s.resize(got);
        return s;
    }
    WORD attr(int x, int y) const {
        WORD a = 0;
        DWORD got = 0;
        ReadConsoleOutputAttribute(out_, &a, 1, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)}, &got);
        return a;
    }

    HANDLE out_ = INVALID_HANDLE_VALUE;
    CONSOLE_SCREEN_BUFFER_INFO saved_{};
    UINT saved_cp_ = 0;
};

// A page is shown, the window made too small (the notice), then large enough
// again: the page comes back whole, although it did not change meanwhile.
TEST_F(WindowsConsole, EnlargedAfterTheNoticeThePageIsDrawnWhole) {
    if (!resize(80, 25)) GTEST_SKIP() << "the console's size cannot be set";
    con_backend& b = con_platform_backend();
    ASSERT_TRUE(b.open());
    con_set_backend(&b);
    con_reset();
    auto letter = [](int x, int y) { return static_cast<char>('A' + (x + y) % 26); };
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) put_c_unshown(x, y, letter(x, y), 0x1E);
    con_show();
    EXPECT_EQ(text(24, 3), L"YZA");

    ASSERT_TRUE(resize(60, 20));
    con_show();
    EXPECT_EQ(text(0, 19), L"Terminal too small:");

    ASSERT_TRUE(resize(80, 25));
    con_show();
    int wrong = 0;
    for (int y = 0; y < 25; ++y) {
        std::wstring row = text(y, 80), want;
        for (int x = 0; x < 80; ++x) want += static_cast<wchar_t>(letter(x, y));
        if (row != want && ++wrong <= 3) ADD_FAILURE() << "row " << y << " is not the page's";
        if (attr(79, y) != 0x1E && ++wrong <= 3)
            ADD_FAILURE() << "row " << y << ": attribute " << attr(79, y);
    }
    con_set_backend(nullptr);
    b.close();
}

// The console cursor follows the program's wherever its next place
// differs, in the row alone (the name field of a second run, whose column
// the end of a long count reached), in the column alone, or in both; with
// nothing of the page changed in between.
TEST_F(WindowsConsole, TheCursorMovesWhenOnlyItsRowOrOnlyItsColumnChanges) {
    if (!resize(80, 25)) GTEST_SKIP() << "the console's size cannot be set";
    con_backend& b = con_platform_backend();
    ASSERT_TRUE(b.open());
    con_set_backend(&b);
    con_reset();
    const struct {
        const char* what;
        int x, y;  // 0-based
    } steps[] = {
        // clang-format off
        {"the first place", 27, 9},
        {"the row alone, down", 27, 14},
        {"the row alone, up", 27, 3},
        {"the column alone", 52, 3},
        {"the column alone, back", 0, 3},
        {"both", 79, 24},
        {"the row alone, to the top", 79, 0},
        // clang-format on
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        gotoxy(s.x + 1, s.y + 1);
        con_show();
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ASSERT_TRUE(GetConsoleScreenBufferInfo(out_, &info));
        EXPECT_EQ(info.dwCursorPosition.X, s.x);
        EXPECT_EQ(info.dwCursorPosition.Y, s.y);
    }
    con_set_backend(nullptr);
    b.close();
}

// The notice of a window too small clears the whole visible window first:
// what the page left there, and whatever the buffer held beside it, is gone;
// each cell is the notice's or a blank in the console's own colours.
TEST_F(WindowsConsole, TheNoticeClearsTheWholeVisibleWindow) {
    const struct {
        const char* what;
        SHORT cols, rows;  // the buffer
        SMALL_RECT big, small;
    } cases[] = {
        {"smaller both ways", 80, 25, {0, 0, 79, 24}, {0, 0, 59, 19}},
        {"a column short", 80, 25, {0, 0, 79, 24}, {0, 0, 78, 24}},
        {"a row short", 80, 25, {0, 0, 79, 24}, {0, 0, 79, 23}},
        {"wider than the page, too low", 100, 25, {0, 0, 99, 24}, {0, 0, 99, 19}},
        {"a window inside a larger buffer", 100, 40, {10, 8, 89, 32}, {10, 8, 69, 27}},
    };
    con_backend& b = con_platform_backend();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!resize(c.cols, c.rows, c.big)) {
            ADD_FAILURE() << "the console's size cannot be set";
            continue;
        }
        // The whole buffer full of something that is neither page nor blank.
        DWORD n = 0;
        const DWORD all = static_cast<DWORD>(c.cols) * static_cast<DWORD>(c.rows);
        FillConsoleOutputCharacterW(out_, L'#', all, COORD{0, 0}, &n);
        FillConsoleOutputAttribute(out_, 0x4F, all, COORD{0, 0}, &n);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ASSERT_TRUE(GetConsoleScreenBufferInfo(out_, &info));
        const WORD colours = info.wAttributes;  // the console's own, which the notice keeps
        ASSERT_TRUE(b.open());
        con_set_backend(&b);
        con_reset();
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x) put_c_unshown(x, y, static_cast<char>('A' + (x + y) % 26), 0x1E);
        con_show();
        wchar_t first = 0;
        ReadConsoleOutputCharacterW(out_, &first, 1, COORD{c.big.Left, c.big.Top}, &n);
        ASSERT_EQ(first, L'A') << "the page is not at the window's corner";
        ASSERT_TRUE(resize(c.cols, c.rows, c.small));
        con_show();
        const int cols = c.small.Right - c.small.Left + 1, rows = c.small.Bottom - c.small.Top + 1;
        const std::vector<std::string> notice = con_small_notice(cols, rows, b.language());
        int wrong = 0;
        for (int y = 0; y < rows; ++y) {
            std::wstring want;
            if (y < static_cast<int>(notice.size()))
                for (char ch : notice[static_cast<std::size_t>(y)])
                    want += static_cast<wchar_t>(cp866::to_unicode[static_cast<unsigned char>(ch)]);
            want.resize(static_cast<std::size_t>(cols), L' ');
            std::wstring got(static_cast<std::size_t>(cols), L'\0');
            ReadConsoleOutputCharacterW(out_, got.data(), static_cast<DWORD>(cols),
                                        COORD{c.small.Left, static_cast<SHORT>(c.small.Top + y)}, &n);
            if (got != want && ++wrong <= 3)
                ADD_FAILURE() << "window row " << y << " holds \"" << std::string(got.begin(), got.end())
                              << '"';
            std::vector<WORD> attrs(static_cast<std::size_t>(cols));
            ReadConsoleOutputAttribute(out_, attrs.data(), static_cast<DWORD>(cols),
                                       COORD{c.small.Left, static_cast<SHORT>(c.small.Top + y)}, &n);
            for (int x = 0; x < cols; ++x)
                if (attrs[static_cast<std::size_t>(x)] != colours && ++wrong <= 3)
                    ADD_FAILURE() << "window cell (" << x << ", " << y << "): attribute "
                                  << attrs[static_cast<std::size_t>(x)] << ", want " << colours;
        }
        EXPECT_EQ(wrong, 0);
        con_set_backend(nullptr);
        b.close();
    }
}

// The command line's texts in the console's code page: Russian where it
// has Cyrillic, none (the English text instead) where it would give
// question marks; ASCII everywhere.
TEST_F(WindowsConsole, TextsInTheCodePageOrNoneWhereItHasNoCyrillic) {
    const struct {
        UINT cp;
        std::optional<std::string> usage;  // "Использование"
    } rows[] = {
        {437, std::nullopt},
        {850, std::nullopt},
        {1252, std::nullopt},
        {866, "\x88\xe1\xaf\xae\xab\xec\xa7\xae\xa2\xa0\xad\xa8\xa5"},
        {1251, "\xc8\xf1\xef\xee\xeb\xfc\xe7\xee\xe2\xe0\xed\xe8\xe5"},
        {65001, "Использование"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("code page " + std::to_string(r.cp));
        if (!SetConsoleOutputCP(r.cp)) {
            ADD_FAILURE() << "the code page cannot be set";
            continue;
        }
        EXPECT_EQ(con_locale_text("Использование"), r.usage);
        EXPECT_EQ(con_locale_text("Usage: gub_isp"), std::optional<std::string>("Usage: gub_isp"));
    }
}

}  // namespace
