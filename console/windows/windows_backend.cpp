// SPDX-License-Identifier: MIT
// The console on Windows: the page drawn into the visible window of the
// console's screen buffer, whole rows at a time with WriteConsoleOutputW;
// keys read as console input records and turned into key words. No threads
// of our own: the console hands over the page to show before every key wait
// and, during long work, several times a second. The console's control handler
// (closing the window, logging off, shutting down, Ctrl+Break) runs on a
// thread of the system's.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/cp866.h"
#include "console/keys.h"
#include "console/locale_text.h"
#include "console/windows/console_keys.h"

namespace {

constexpr int kSizeLookMs = 250;  // a wait for keys looks at the window's size this often
// How a Ctrl+C ends a console program on Windows.
constexpr UINT kCtrlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// ---- What the control handler touches ---------------------------------------
HANDLE g_in = INVALID_HANDLE_VALUE, g_out = INVALID_HANDLE_VALUE;
DWORD g_in_mode = 0, g_out_mode = 0;  // the modes found at start
CONSOLE_CURSOR_INFO g_cursor{};       // the cursor found at start
WORD g_attr = 7;                      // the text colours found at start
std::atomic<bool> g_active{false};
std::atomic<bool> g_restored{true};
std::atomic<int> g_breaks{0};   // Ctrl+Break seen, not yet queued
std::atomic<int> g_ctrl_cs{0};  // Ctrl+C seen as a signal, not yet queued
HANDLE g_wake = nullptr;        // set by the handler to end a wait

DWORD g_hidden_flags = 0;  // Quick Edit and Insert as found, when the mode hid them

// Quick Edit and Insert mode are reported by GetConsoleMode only while
// ENABLE_EXTENDED_FLAGS is on; a mode found without it hides them, and
// setting either changes both. Hidden, they are taken to be the user's
// choice for consoles (the registry's Console values; on where unset, as
// in a new console).
DWORD hidden_flags(DWORD found) {
    if (found & ENABLE_EXTENDED_FLAGS) return 0;
    DWORD flags = 0;
    for (auto [name, bit] : {std::pair{L"QuickEdit", DWORD{ENABLE_QUICK_EDIT_MODE}},
                             std::pair{L"InsertMode", DWORD{ENABLE_INSERT_MODE}}}) {
        DWORD value = 1, size = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, L"Console", name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
            ERROR_SUCCESS)
            value = 1;
        if (value) flags |= bit;
    }
    return flags;
}

// Gives the console back its modes, cursor shape and colours. The cursor is
// left where close() put it.
void restore_console() {
    if (g_restored.exchange(true)) return;
    // Flags hidden when found: set as they were taken to be, then hidden
    // again by the mode as found.
    if (!(g_in_mode & ENABLE_EXTENDED_FLAGS))
        SetConsoleMode(g_in, g_in_mode | ENABLE_EXTENDED_FLAGS | g_hidden_flags);
    SetConsoleMode(g_in, g_in_mode);
    SetConsoleMode(g_out, g_out_mode);
    SetConsoleCursorInfo(g_out, &g_cursor);
    SetConsoleTextAttribute(g_out, g_attr);
}

BOOL WINAPI on_control(DWORD type) {
    switch (type) {
    case CTRL_BREAK_EVENT:
        // Ctrl+Break is always a signal; the key word a PC keeps for it,
        // 0000h, goes into the queue.
        ++g_breaks;
        if (g_wake) SetEvent(g_wake);
        return TRUE;
    case CTRL_C_EVENT:
        // With processed input off Windows gives Ctrl+C as a key; a console
        // that signals it all the same (Wine's, in a terminal) gets the key
        // queued here.
        ++g_ctrl_cs;
        if (g_wake) SetEvent(g_wake);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The console is going away: end at once. The system closes the
        // count file with every other handle; what was handed to it stays.
        con_run_fatal_cleanup();
        restore_console();
        TerminateProcess(GetCurrentProcess(), kCtrlCExit);
        return TRUE;
    default: return FALSE;
    }
}

// ---- The backend -------------------------------------------------------------
class windows_backend final : public con_backend {
public:
    bool open() override;
    void close() override;
    con_device device() override;
    void present(con_page page, const con_cursor& cursor) override;
    void show_lines(const std::vector<std::string>& lines) override;
    con_language language() override { return language_; }
    con_keys poll_keys(int timeout_ms) override;
    void drop_input() override;
    // A file of the system's, under its UTF-16 name (windows_file.cpp).
    con_file_ptr open_file(const std::string& path) override { return con_platform_open_file(path); }
    [[noreturn]] void interrupt() override;

private:
    // Reads where the console's window lies in its buffer; a change of place
    // or size makes the next draw a whole one (and a new epoch of device_).
    void read_window();
    void put_rows(const std::uint8_t* page, int first, int last);
    // Reads the input records that are waiting into in, up to a change of
    // the console's size, so that all keys of one call were typed with the
    // page in sight or all without.
    void take_input(con_keys& in);

    bool active_ = false;
    std::uint32_t held_ = 0;                         // the mouse buttons held, as the last mouse record said
    con_language language_ = con_language::english;  // the command line's, for the notice
    SMALL_RECT window_{0, 0, CON_COLS - 1, CON_ROWS - 1};  // the visible part of the buffer
    COORD buffer_{CON_COLS, CON_ROWS};
    con_device device_;
    bool shown_valid_ = false;  // shown_ is what the console has
    std::uint8_t shown_[CON_PAGE_BYTES] = {};
    int cursor_visible_ = -1;  // the console cursor shown (1) or hidden (0), -1 unknown
    int cx_ = -1, cy_ = -1;    // the console cursor, -1 unknown
    CHAR_INFO cells_[CON_CELLS];
};

windows_backend g_backend;

bool windows_backend::open() {
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD in_mode = 0, out_mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &in_mode) ||
        !GetConsoleMode(out, &out_mode) || !GetConsoleScreenBufferInfo(out, &info)) {
        std::fprintf(stderr,
                     "gub_isp: no console to run on.\n"
                     "Start it from a console window (cmd, PowerShell, Windows Terminal).\n");
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        return false;
    }
    g_in = in;
    g_out = out;
    g_in_mode = in_mode;
    g_out_mode = out_mode;
    g_attr = info.wAttributes;
    if (!GetConsoleCursorInfo(out, &g_cursor)) g_cursor = {25, TRUE};
    if (!g_wake) g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    // Keys one by one, unechoed, Ctrl+C as a key; size changes and the
    // mouse as events. Quick Edit off, so that a click neither selects nor
    // holds the output up; Insert mode as found.
    g_hidden_flags = hidden_flags(in_mode);
    DWORD insert = (in_mode & ENABLE_EXTENDED_FLAGS) ? (in_mode & ENABLE_INSERT_MODE)
                                                     : (g_hidden_flags & ENABLE_INSERT_MODE);
    DWORD raw = ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS | insert;
    SetConsoleMode(in, raw);
    held_ = 0;
    g_restored = false;
    SetConsoleCtrlHandler(on_control, TRUE);

    language_ = con_locale_russian() ? con_language::russian : con_language::english;
    active_ = true;
    g_active = true;
    shown_valid_ = false;
    ++device_.epoch;
    cx_ = cy_ = -1;
    cursor_visible_ = -1;
    read_window();
    return true;
}

// The last picture was shown by the console before; it stays on the screen.
void windows_backend::close() {
    if (!active_) return;
    active_ = false;
    g_active = false;
    // The prompt comes on the line below the page (or below the notice).
    int last = device_.fits() ? CON_ROWS : 3;
    int bottom = window_.Top + last;
    // The console's modes, cursor and colours first, so that the line feed
    // below is written as any program's text would be.
    restore_console();
    if (bottom < buffer_.Y) {
        SetConsoleCursorPosition(g_out, COORD{window_.Left, static_cast<SHORT>(bottom)});
    } else {
        // The page fills the buffer to its last row: one line feed there
        // moves the page up a line and leaves the cursor on a fresh one.
        SetConsoleCursorPosition(g_out, COORD{window_.Left, static_cast<SHORT>(bottom - 1)});
        DWORD n = 0;
        WriteConsoleW(g_out, L"\r\n", 2, &n, nullptr);
    }
    SetConsoleCtrlHandler(on_control, FALSE);
}

void windows_backend::read_window() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(g_out, &info)) return;
    const SMALL_RECT& w = info.srWindow;
    if (w.Left != window_.Left || w.Top != window_.Top || w.Right != window_.Right ||
        w.Bottom != window_.Bottom || info.dwSize.X != buffer_.X || info.dwSize.Y != buffer_.Y) {
        window_ = w;
        buffer_ = info.dwSize;
        shown_valid_ = false;
        cx_ = cy_ = -1;
        device_.cols = window_.Right - window_.Left + 1;
        device_.rows = window_.Bottom - window_.Top + 1;
        ++device_.epoch;
    }
}

con_device windows_backend::device() {
    if (active_) read_window();
    return device_;
}

// Rows first..last of the page into the window, in one call.
void windows_backend::put_rows(const std::uint8_t* page, int first, int last) {
    for (int n = first * CON_COLS; n < (last + 1) * CON_COLS; ++n) {
        char32_t cp = cp866::to_unicode[page[2 * n]];
        cells_[n].Char.UnicodeChar = static_cast<WCHAR>(cp ? cp : U' ');
        cells_[n].Attributes = static_cast<WORD>(page[2 * n + 1] & 0x7F);  // never blink
    }
    SMALL_RECT r{window_.Left, static_cast<SHORT>(window_.Top + first),
                 static_cast<SHORT>(window_.Left + CON_COLS - 1), static_cast<SHORT>(window_.Top + last)};
    WriteConsoleOutputW(g_out, cells_, COORD{CON_COLS, CON_ROWS}, COORD{0, static_cast<SHORT>(first)}, &r);
    std::memcpy(shown_ + first * CON_COLS * 2, page + first * CON_COLS * 2,
                static_cast<std::size_t>(last - first + 1) * CON_COLS * 2);
}

void windows_backend::show_lines(const std::vector<std::string>& lines) {
    if (!active_) return;
    int cols = window_.Right - window_.Left + 1, rows = window_.Bottom - window_.Top + 1;
    CONSOLE_CURSOR_INFO hidden{g_cursor.dwSize ? g_cursor.dwSize : 25, FALSE};
    SetConsoleCursorInfo(g_out, &hidden);
    cursor_visible_ = 0;
    // The window cleared to the console's own colours, the notice at its top.
    for (int y = 0; y < rows; ++y) {
        DWORD n = 0;
        COORD at{window_.Left, static_cast<SHORT>(window_.Top + y)};
        FillConsoleOutputCharacterW(g_out, L' ', static_cast<DWORD>(cols), at, &n);
        FillConsoleOutputAttribute(g_out, g_attr, static_cast<DWORD>(cols), at, &n);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::wstring w;
        for (char c : lines[i]) {
            char32_t cp = cp866::to_unicode[static_cast<unsigned char>(c)];
            w += static_cast<wchar_t>(cp ? cp : U' ');
        }
        DWORD n = 0;
        WriteConsoleOutputCharacterW(g_out, w.data(), static_cast<DWORD>(w.size()),
                                     COORD{window_.Left, static_cast<SHORT>(window_.Top + i)}, &n);
    }
    cx_ = cy_ = -1;
    shown_valid_ = false;
}

// Brings the console up to the page: the rows from the first to the last that
// differ, in one write; then the cursor.
void windows_backend::present(con_page page, const con_cursor& c) {
    if (!active_ || !device_.fits()) return;
    int first = -1, last = -1;
    for (int y = 0; y < CON_ROWS; ++y) {
        std::size_t off = static_cast<std::size_t>(y) * CON_COLS * 2;
        if (shown_valid_ && std::memcmp(shown_ + off, page.data() + off, CON_COLS * 2) == 0) continue;
        if (first < 0) first = y;
        last = y;
    }
    bool vis = c.visible;
    if (first >= 0) {
        // The cursor is hidden while the rows change, as on a terminal.
        if (cursor_visible_ != 0) {
            CONSOLE_CURSOR_INFO hidden{g_cursor.dwSize ? g_cursor.dwSize : 25, FALSE};
            SetConsoleCursorInfo(g_out, &hidden);
            cursor_visible_ = 0;
        }
        put_rows(page.data(), first, last);
        shown_valid_ = true;
    }
    if (vis && (c.x != cx_ || c.y != cy_)) {
        SetConsoleCursorPosition(
            g_out, COORD{static_cast<SHORT>(window_.Left + c.x), static_cast<SHORT>(window_.Top + c.y)});
        cx_ = c.x;
        cy_ = c.y;
    }
    if (static_cast<int>(vis) != cursor_visible_) {
        // The toolkit's two shapes: hidden, and the underline (a quarter of the cell).
        CONSOLE_CURSOR_INFO ci{25, vis ? TRUE : FALSE};
        SetConsoleCursorInfo(g_out, &ci);
        cursor_visible_ = vis ? 1 : 0;
    }
}

void windows_backend::take_input(con_keys& in) {
    std::vector<std::uint16_t>& keys = in.keys;
    for (int round = 0; round < 16; ++round) {
        INPUT_RECORD rec[128];
        DWORD n = 0;
        if (!PeekConsoleInputW(g_in, rec, 128, &n) || n == 0) return;
        // Up to and with the first size change: the keys before it were typed
        // in the size before it.
        DWORD take = 0;
        bool resized = false;
        while (take < n && !resized) resized = rec[take++].EventType == WINDOW_BUFFER_SIZE_EVENT;
        if (!ReadConsoleInputW(g_in, rec, take, &n) || n == 0) return;
        for (DWORD i = 0; i < n; ++i) {
            if (rec[i].EventType == MOUSE_EVENT) {
                const MOUSE_EVENT_RECORD& m = rec[i].Event.MouseEvent;
                windows_keys::mouse_record r;
                r.buttons = m.dwButtonState;
                r.flags = m.dwEventFlags;
                r.state = m.dwControlKeyState;
                r.x = m.dwMousePosition.X - window_.Left;
                r.y = m.dwMousePosition.Y - window_.Top;
                std::vector<con_mouse> events;
                windows_keys::mouse_events(r, held_, events);
                for (const con_mouse& e : events) in.mouse.push_back({keys.size(), e});
                continue;
            }
            if (rec[i].EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& k = rec[i].Event.KeyEvent;
            windows_keys::event e;
            e.down = k.bKeyDown != 0;
            e.vk = k.wVirtualKeyCode;
            e.scan = k.wVirtualScanCode;
            e.ch = static_cast<char16_t>(k.uChar.UnicodeChar);
            e.state = k.dwControlKeyState;
            std::uint16_t w = windows_keys::word(e);
            if (w == 0) continue;
            int repeat = k.wRepeatCount > 0 ? k.wRepeatCount : 1;
            for (int r = 0; r < repeat; ++r) keys.push_back(w);
        }
        if (resized) {
            if (!in.empty()) return;  // the keys after it go with the next call
            read_window();
            in.shown = device_.fits();
        }
    }
}

con_keys windows_backend::poll_keys(int timeout_ms) {
    con_keys in;
    std::vector<std::uint16_t>& keys = in.keys;
    if (!active_) return in;
    const ULONGLONG deadline = timeout_ms < 0 ? 0 : GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
    for (;;) {
        // A change of the window's size alone sends no event: looked at
        // here; the picture is drawn anew first.
        unsigned epoch = device_.epoch;
        read_window();
        if (device_.epoch != epoch) return in;
        // While the page does not fit the keys are typed blind.
        in.shown = device_.fits();
        for (; g_breaks > 0; --g_breaks) keys.push_back(0x0000);
        for (; g_ctrl_cs > 0; --g_ctrl_cs) keys.push_back(key::ctrl_c);
        if (keys.empty()) take_input(in);
        if (!in.empty()) return in;
        DWORD t = kSizeLookMs;
        if (timeout_ms >= 0) {
            ULONGLONG now = GetTickCount64();
            if (now >= deadline) return in;
            if (deadline - now < t) t = static_cast<DWORD>(deadline - now);
        }
        // One wait, ended by the first input or control event.
        HANDLE h[2] = {g_in, g_wake};
        WaitForMultipleObjects(g_wake ? 2 : 1, h, FALSE, t);
    }
}

void windows_backend::drop_input() {
    if (!active_) return;
    FlushConsoleInputBuffer(g_in);
}

void windows_backend::interrupt() {
    // As the system's Ctrl+C handling ends a console program, after the
    // console has been given back.
    close();
    std::fflush(nullptr);
    ExitProcess(kCtrlCExit);
}

}  // namespace

con_backend& con_platform_backend() { return g_backend; }
