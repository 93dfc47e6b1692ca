// SPDX-License-Identifier: MIT
// Screen and keyboard helpers shared by the windows and the program, and the
// toolkit's spare routines.
#pragma once

// POSIX declares int pause(void) in <unistd.h>; it would clash with the
// toolkit's void pause() below. Its declaration is taken here under another
// name, so that later inclusions of <unistd.h> bring everything else but it.
#define pause posix_pause_unused_
#include <unistd.h>
#undef pause

#include <cstdio>

#include "console/console.h"
#include "console/dos/far_ptr.h"

// The colour text page (cell (0, 0) onwards). Every window writer goes through
// txt_buffer; save, restore and the frame lines go through vid_mem.
extern const far_ptr txt_buffer;
extern const far_ptr vid_mem;
// The 8x8 character patterns for codes 0..127 (read-only) and the 320x200
// graphics frame buffer, one colour byte per pixel; only the spare routines
// at the end of this header use them.
extern const far_ptr rom_char_set;
extern const far_ptr video_buffer;

// Store letter and the low byte of color_c in cell (x, y), cell number
// y * 80 + x; an x past 79 lands on the next row. Returns 0.
int put_c(int x, int y, char letter, int color_c);
// put_c for each character of string from (x, y) along the row.
void put_s(int x, int y, const char* string, int color);
// put_c without showing the change yet: for routines that store a run of
// cells and then show them together (con_update), as put_s does. Showing
// looks at the clock, which would cost more than the cell itself.
void put_c_unshown(int x, int y, char letter, int color_c);

// The shaded desktop over the whole screen.
void ShowDesktop();
void HideCursor();
void ShowCursor();
// Discard every key typed ahead.
void clr_buffer();
// Reads keys with getch until one is 'y', 'Y', 'n' or 'N'; 1 for yes, 0 for no.
int read_yes_no();
// Wait for a key or a click; it is discarded together with everything typed
// ahead.
void pause();

// Left-button clicks made of the console's mouse events, for a wait that
// takes the mouse: a press and then its release, both on the page and both
// seen by the same wait (the console drops what came before it listened).
// Events with Shift held are the terminal's own, never part of a click; so
// are the other buttons and the wheel.
struct mouse_click {
    // True when m is the release that completes a click; the click was
    // pressed at (press_x, press_y) and released at (m.x, m.y).
    bool take(const con_mouse& m);
    bool pressed = false;
    int press_x = 0, press_y = 0;
};

// ---- Spare routines: general helpers of the toolkit --------------------------

// Reads one token: bytes up to a newline, a space, a byte FFh or the end of
// the stream; the delimiter is consumed and not stored. Returns a new
// zero-terminated buffer, empty at the end of the stream, that the caller
// releases with free(); it grows for tokens of any length. nullptr when
// memory runs out.
char* file_gets(FILE* fp);
// Waits for 'y', 'Y', 'n' or 'N' (other keys are ignored), writes "Да" or
// "Нет" and a line end to standard output; returns 1 for yes, 0 for no.
int yes_no();
// put_s of string centred on the 80 columns of the console cursor's row.
void put_center(const char* string, int color);
// A single-line box with corners (x1, y1) and (x2, y2), drawn with put_c:
// the corners top-left, bottom-left, top-right, bottom-right, then the
// horizontal and the vertical lines, so later cells win where they meet.
void frame(int x1, int y1, int x2, int y2, int colr);
// Waits for a key; returns its scan code as a signed 8-bit value.
int get_special();
// Asks whether an enhanced-mode multitasking host runs; returns its answer
// as a signed 8-bit value, 0 or -128 when none does.
int Check_MD();
// Copies file fname1 byte for byte to fname2. Returns 0, or 1 when the source
// cannot be opened, the target cannot be created or written, a read fails,
// or both names reach the same file (then neither is touched). Both files
// are closed on return.
int FileCopy(const char* fname1, const char* fname2);
// Draws the pattern of c (codes 0..127; from 80h nothing) in the frame buffer
// with its top-left pixel at (xc, yc): set bits get the low byte of color,
// clear bits leave the picture. The pixel of row r and bit b is the one at
// offset (yc + r) * 320 + xc + b, so an x past 319 goes on at the start of
// the next pixel row; pixels whose offset falls outside the 64 000 bytes are
// not drawn.
void Blit_Char(int xc, int yc, char c, int color);
// Blit_Char for each character of string, 8 pixels apart from (x, y).
void Blit_String(int x, int y, int color, const char* string);
