// Screen and keyboard helpers shared by the windows and the program, and the
// toolkit's spare routines.
#pragma once

#include <cstdio>

#include "../console/console.h"
#include "../console/far_ptr.h"

// The colour text page (cell (0, 0) onwards). Every window writer goes through
// txt_buffer; save, restore and the frame lines go through vid_mem.
extern const far_ptr txt_buffer;
extern const far_ptr vid_mem;

// Store letter and the low byte of color_c in cell (x, y), cell number
// y * 80 + x; an x past 79 lands on the next row. Returns 0.
int put_c(int x, int y, char letter, int color_c);
// put_c for each character of string from (x, y) along the row.
void put_s(int x, int y, const char* string, int color);

// The shaded desktop over the whole screen.
void ShowDesktop();
void HideCursor();
void ShowCursor();
// Discard every key typed ahead.
void clr_buffer();
// Wait for a key; it is discarded together with everything typed ahead.
void pause();
