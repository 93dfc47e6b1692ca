// The narrow interface between the emulated console and what shows it. A
// backend is handed the page and the cursor to show and hands back the keys
// typed, as BIOS key words; it never reads or changes the console itself.
// Nothing here belongs to one platform.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr int CON_COLS = 80;
constexpr int CON_ROWS = 25;
constexpr int CON_CELLS = CON_COLS * CON_ROWS;
constexpr int CON_PAGE_BYTES = CON_CELLS * 2;

// The text page: cell n is character byte 2n and attribute byte 2n + 1.
using con_page = std::span<const std::uint8_t, CON_PAGE_BYTES>;

// The console cursor, 0-based.
struct con_cursor {
    int x = 0, y = 0;
    bool visible = true;
};

class con_backend {
public:
    virtual ~con_backend() = default;
    // Takes over the device; false when there is none (after a message on
    // standard error).
    virtual bool open() { return true; }
    // Gives the device back as it was found, the last picture left showing.
    // Safe to call more than once.
    virtual void close() {}
    // Show this page and cursor now.
    virtual void present(con_page page, const con_cursor& cursor) = 0;
    // Told of each change of the page or the cursor (at most once per console
    // call) whether or not it is shown yet; for observers.
    virtual void changed(con_page, const con_cursor&) {}
    // The keys typed since the last call. timeout_ms 0: what is there, or
    // else what comes within a short idle wait (at most about 100 ms) that
    // ends as soon as input arrives, so that a loop on kbhit wakes seldom yet
    // sees a key at once; -1: block until at least one key.
    virtual std::vector<std::uint16_t> poll_keys(int timeout_ms) = 0;
    // Whether the page could be seen while the keys last handed over by
    // poll_keys were typed (false while the device is too small for it, say).
    // Keys typed blind never act on the dialogue: the console throws them
    // away, and a break key among them ends the program as interrupted.
    virtual bool page_shown() const { return true; }
    // Drop input that has reached the backend but has not been handed over.
    virtual void drop_input() {}
    // End the program with a status; by default the device is given back
    // first.
    [[noreturn]] virtual void exit(int status);
    // End the program as an interrupted program (Ctrl+C seen by kbhit).
    [[noreturn]] virtual void interrupt() = 0;
};

// The lines a backend shows in place of the page while its device, cols x
// rows cells, is too small for it; each cut to the width.
std::vector<std::string> con_small_notice(int cols, int rows);

// The backend of the platform the program was built for (the terminal on
// POSIX systems); defined by that backend's library.
con_backend& con_platform_backend();
