// SPDX-License-Identifier: MIT
// The narrow interface between the emulated console and what shows it. A
// backend is handed the page and the cursor to show and hands back the keys
// typed, as BIOS key words, and the mouse's events among them; it never
// reads or changes the console itself.
// Nothing here belongs to one platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "console/file.h"

constexpr int CON_COLS = 80;
constexpr int CON_ROWS = 25;
constexpr int CON_CELLS = CON_COLS * CON_ROWS;
constexpr int CON_PAGE_BYTES = CON_CELLS * 2;

// The text page: cell n is character byte 2n and attribute byte 2n + 1.
using con_page = std::span<const std::uint8_t, CON_PAGE_BYTES>;

// What a backend's device can show, in cells. The epoch changes whenever the
// device lost its picture (a resize, a return from a stop): what it showed
// is to be shown anew.
struct con_device {
    int cols = CON_COLS, rows = CON_ROWS;
    unsigned epoch = 0;
    bool fits() const { return cols >= CON_COLS && rows >= CON_ROWS; }
    bool operator==(const con_device&) const = default;
};

// One event of the mouse (or of a finger on a touch screen) over the page.
enum class con_mouse_kind : std::uint8_t { press, release, wheel_up, wheel_down };
enum class con_button : std::uint8_t { none, left, middle, right };
struct con_mouse {
    con_mouse_kind kind = con_mouse_kind::press;
    // The button pressed or released: none for the wheel, and for a release
    // whose device does not say which button it was.
    con_button button = con_button::left;
    // The cell, 0-based, of the 80x25 page; beyond it (or negative) when the
    // event was off the page, on a device larger than it.
    int x = 0, y = 0;
    bool shift = false, ctrl = false, alt = false;
    bool on_page() const { return x >= 0 && x < CON_COLS && y >= 0 && y < CON_ROWS; }
    bool operator==(const con_mouse&) const = default;
};

// What a backend hands over as typed: the keys, the mouse's events among
// them, and whether the page could be seen while they were typed (false
// while the device was too small for it). Keys typed blind never act on the
// dialogue: the console throws them away, and a break key among them ends
// the program as interrupted; mouse events typed blind are thrown away.
struct con_keys {
    con_keys() = default;
    con_keys(std::vector<std::uint16_t> k, bool in_sight = true) : keys(std::move(k)), shown(in_sight) {}
    std::vector<std::uint16_t> keys;
    bool shown = true;
    // A mouse event that came after the first keys_before keys of the batch
    // (and before the others).
    struct mouse_at {
        std::size_t keys_before = 0;
        con_mouse event;
        bool operator==(const mouse_at&) const = default;
    };
    // In the order they came.
    std::vector<mouse_at> mouse;
    bool empty() const { return keys.empty() && mouse.empty(); }
};

// The console cursor, 0-based.
struct con_cursor {
    int x = 0, y = 0;
    bool visible = true;
};

// The languages of the texts for the user.
enum class con_language { english, russian };

class con_backend {
public:
    virtual ~con_backend() = default;
    // Takes over the device; false when there is none (after a message on
    // standard error).
    virtual bool open() { return true; }
    // Gives the device back as it was found, the last picture left showing.
    // Safe to call more than once.
    virtual void close() {}
    // The device as it is now. While the page does not fit, the console shows
    // the lines of con_small_notice in its place and throws away the keys
    // typed meanwhile.
    virtual con_device device() { return {}; }
    // Show this page and cursor now (the page fits).
    virtual void present(con_page page, const con_cursor& cursor) = 0;
    // Show these lines (code page 866, as the page's cells are) from the
    // top-left corner of a cleared device in place of the page, the cursor
    // hidden (the page does not fit).
    virtual void show_lines(const std::vector<std::string>& lines) { (void)lines; }
    // The language the user reads the console's own texts in (the notice of
    // a device too small): the command line's (con_locale_russian).
    virtual con_language language() { return con_language::english; }
    // Told of each change of the page or the cursor (at most once per console
    // call) whether or not it is shown yet; for observers.
    virtual void changed(con_page, const con_cursor&) {}
    // The keys typed and the mouse events since the last call, all with the
    // page in sight or all without. Waits at most timeout_ms (-1: with no
    // limit) for the first key or mouse event, and returns early, with what
    // there is (maybe nothing), when the device changes (see device()). A
    // device with a mouse reports its presses, releases and wheel turns over
    // the page for the whole run, whether or not the console wants them;
    // shapes the device gives the user (a selection, a paste with Shift)
    // stay the device's and are never reported.
    virtual con_keys poll_keys(int timeout_ms) = 0;
    // Drop input (keys and mouse events) that has reached the backend but
    // has not been handed over.
    virtual void drop_input() {}
    // The system's name of a file named in code page 866 on this device
    // (UTF-8 unless the device's character set says otherwise); false when
    // it cannot be spelled.
    virtual bool file_name(const char* cp866_name, std::string& out) {
        return con_utf8_file_name(cp866_name, out);
    }
    // Creates (or empties) the count file under its system name, never
    // waiting: a file of the backend's own platform (con_platform_open_file,
    // or wherever the backend keeps its files). nullptr when it cannot be had.
    virtual con_file_ptr open_file(const std::string& path) = 0;
    // End the program with a status; by default the device is given back
    // first.
    [[noreturn]] virtual void exit(int status);
    // End the program as an interrupted program (Ctrl+C seen by kbhit).
    [[noreturn]] virtual void interrupt() = 0;
};

// The lines a backend shows in place of the page while its device, cols x
// rows cells, is too small for it, in code page 866; as many as the rows
// hold, each cut to the width.
std::vector<std::string> con_small_notice(int cols, int rows, con_language lang);

// The backend of the platform the program was built for (the terminal on
// POSIX systems); defined by that backend's library.
con_backend& con_platform_backend();
