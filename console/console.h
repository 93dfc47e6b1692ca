// SPDX-License-Identifier: MIT
// The text console the program runs on: one 80x25 page of cells (character
// byte, attribute byte), the console cursor, a type-ahead queue of BIOS key
// words and the standard-output text shown at the cursor. A backend (the real
// terminal, or the test backend) is handed the page to show and hands back
// the keys.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "console/backend.h"
#include "console/dos/far_ptr.h"

// The console's whole state. The console alone changes it (tests through
// console/test_access.h); con() is for reading it.
struct con_state {
    std::uint8_t page[CON_PAGE_BYTES];
    int cur_x = 0, cur_y = 0;                 // console cursor, 0-based
    std::uint8_t cur_start = 6, cur_end = 7;  // cursor shape (scan lines)
    std::uint8_t text_attr = 7;               // attribute for clrscr
    std::deque<std::uint16_t> keys;           // type-ahead queue of key words
    int pending_scan = -1;                    // getch's second code, if any
    // Mouse events beside the queue, while a wait takes them (see
    // con_mouse_listening): each came after the first keys_before keys of
    // the queue.
    struct queued_mouse {
        con_mouse event;
        std::size_t keys_before = 0;
    };
    std::deque<queued_mouse> mouse;
    int mouse_listeners = 0;
};

const con_state& con();
// Resets the page to grey blanks, the cursor home and visible, the queue empty.
void con_reset();

// True when the cursor shape is a visible one.
bool con_cursor_visible();

// ---- The backend --------------------------------------------------------------
// Opens the platform's backend (con_platform_backend) and shows the console
// on it until the program ends; false when it cannot be opened.
bool con_open();
// Shows the last picture and closes the backend. Safe to call more than once.
void con_close();
// Puts b in front of the console (nullptr: none, and a console that shows
// nothing, has no files and ends the program at a wait for a key). For
// tests; the program uses con_open.
void con_set_backend(con_backend* b);
// The backend in front; nullptr when none is.
con_backend* con_get_backend();
// The system's name for a name typed in code page 866, as the backend spells
// it; false when it cannot be spelled.
bool con_file_name(const char* cp866_name, std::string& out);
// Creates (or empties) the count file under its system name through the
// backend; never waits. nullptr when it cannot be had.
con_file_ptr con_open_file(const std::string& path);
// Shows the page and the cursor on the backend now.
void con_show();
// After writes through con_page_ptr(): lets the backend know and shows the
// page if the last showing is old enough. The console's own calls do this
// themselves.
void con_update();

// Long work that waits for no key (the count file's write) calls this now
// and then: between the batches it hands to the system, once the last call
// is con_busy_every_ms old, and whenever the destination has kept it
// waiting. Shows what changed once the last showing
// is old enough and at once when the device has changed (a resize, a return
// from a stop); takes the keys typed by now into the type-ahead queue (those
// typed while the page could not be seen are thrown away), and ends the
// program as interrupted when a break key is among them.
void con_busy();
// How often long work calls con_busy: the interval at which a change is shown
// during it, short enough that a break key ends the work at once.
constexpr int con_busy_every_ms = 30;
// How long such work may wait before con_busy is due: the milliseconds until
// a change not yet shown is to be shown, or -1 when none waits.
int con_busy_wait_ms();

// A function to run when a signal ends the program (nullptr: none), before
// the backend gives the terminal back and the program ends as the signal
// would. It runs inside a signal handler: it must be async-signal-safe.
void con_set_fatal_cleanup(void (*cleanup)());
// Runs it; for backends' signal handlers. Async-signal-safe.
void con_run_fatal_cleanup();

// ---- Part of the PC console the program uses -----------------------------
void gotoxy(int col, int row);  // 1-based; off-screen positions are ignored
int wherex();                   // 1-based
int wherey();
void textattr(int a);
void clrscr();
int getch();
// Waits a little for input (keys, or mouse events while a wait listens), so
// that a loop on it does not spin; non-zero when a key waits.
int kbhit();

// BIOS video services
void con_set_cursor_shape(int start, int end);                            // INT 10h/01h
void con_repeat_char(char c, int attr, int count);                        // INT 10h/09h at the cursor
void con_clear_rect(int left, int top, int right, int bottom, int attr);  // INT 10h/06h

// BIOS keyboard service: wait for a key and return its word (scan << 8 | char).
std::uint16_t con_key_read();
// Non-zero when a key is waiting (the BIOS "key available" test).
int con_key_ready();
// Discard the whole type-ahead buffer (and the mouse events beside it).
void con_key_flush();

// ---- The mouse ------------------------------------------------------------------
// Mouse events are kept beside the type-ahead queue only while a wait that
// takes them listens; at every other time (the name and digit fields, long
// work, a device too small for the page) they are thrown away as they come.
// A key read (getch, con_key_read) throws away the mouse events that came
// before it: the wait that read it passed them over.
class con_mouse_listening {
public:
    con_mouse_listening();
    // The events not taken are thrown away when the last listener goes.
    ~con_mouse_listening();
    con_mouse_listening(const con_mouse_listening&) = delete;
    con_mouse_listening& operator=(const con_mouse_listening&) = delete;
};
// Takes the mouse event that came before every key waiting; false when
// there is none (a key is next, or nothing). Never waits: kbhit waits for a
// key or a mouse event, whichever comes first.
bool con_mouse_take(con_mouse& m);

// Standard output: text at the console cursor, each character keeping the
// attribute of its cell; newline goes to the start of the next row, and
// past the last cell the page scrolls up.
void con_write(const char* s, std::size_t n);
void con_puts(const char* s);  // no line end added
int con_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// End the program with an exit status.
[[noreturn]] void con_exit(int status);

// A checked pointer to the page's bytes (cell n: bytes 2n and 2n + 1); a
// write through it marks the page changed (see con_update).
far_ptr con_page_ptr();
