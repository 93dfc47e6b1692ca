// The text console the program runs on: one 80x25 page of cells (character
// byte, attribute byte), the console cursor, a type-ahead queue of BIOS key
// words and the standard-output text shown at the cursor. A backend (the real
// terminal, or the test backend) presents the page and supplies the keys.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "dos/far_ptr.h"

constexpr int CON_COLS = 80;
constexpr int CON_ROWS = 25;
constexpr int CON_CELLS = CON_COLS * CON_ROWS;
constexpr int CON_PAGE_BYTES = CON_CELLS * 2;

// ---- The backend behind the console --------------------------------------
class con_backend {
public:
    virtual ~con_backend() = default;
    // The page or the cursor changed; show it if the last showing is old
    // enough that the change should become visible (during long work).
    virtual void touched() {}
    // Show the page now (called before every wait for a key).
    virtual void present() {}
    // Move keys into the queue. timeout_ms = 0: take what is there, waiting
    // only a few milliseconds at most; -1: block until at least one key.
    virtual void poll_keys(int timeout_ms) = 0;
    // Drop input that has reached the backend but not the queue yet.
    virtual void drop_input() {}
    // End the program with a status.
    [[noreturn]] virtual void exit(int status) = 0;
    // End the program as an interrupted program (Ctrl+C seen by kbhit).
    [[noreturn]] virtual void interrupt() = 0;
};

// The console's whole state; backends read it to present and fill the queue.
struct con_state {
    std::uint8_t page[CON_PAGE_BYTES];
    int cur_x = 0, cur_y = 0;                 // console cursor, 0-based
    std::uint8_t cur_start = 6, cur_end = 7;  // cursor shape (scan lines)
    std::uint8_t text_attr = 7;               // attribute for clrscr
    std::deque<std::uint16_t> keys;           // type-ahead queue of key words
    int pending_scan = -1;                    // getch's second code, if any
};

con_state& con();
void con_set_backend(con_backend* b);  // nullptr: none (keys run dry at once)
con_backend* con_get_backend();
// Resets the page to grey blanks, the cursor home and visible, the queue empty.
void con_reset();

// True when the cursor shape is a visible one.
bool con_cursor_visible();

// ---- Part of the PC console the program uses -----------------------------
void gotoxy(int col, int row);  // 1-based; off-screen positions are ignored
int wherex();                   // 1-based
int wherey();
void textattr(int a);
void clrscr();
int getch();
int kbhit();

// BIOS video services
void con_set_cursor_shape(int start, int end);          // INT 10h/01h
void con_repeat_char(char c, int attr, int count);      // INT 10h/09h at the cursor
void con_clear_rect(int left, int top, int right, int bottom, int attr);  // INT 10h/06h

// BIOS keyboard service: wait for a key and return its word (scan << 8 | char).
std::uint16_t con_key_read();
// Non-zero when a key is waiting (the BIOS "key available" test).
int con_key_ready();
// Discard the whole type-ahead buffer.
void con_key_flush();

// Standard output: text at the console cursor, each character keeping the
// attribute of its cell; newline goes to the start of the next row, and
// past the last cell the page scrolls up.
void con_write(const char* s, std::size_t n);
void con_puts(const char* s);  // no line end added
int con_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// End the program with an exit status.
[[noreturn]] void con_exit(int status);

// A checked pointer to the page's bytes (cell n: bytes 2n and 2n + 1).
far_ptr con_page_ptr();
