// SPDX-License-Identifier: MIT
// The terminal device: its modes as found, raw mode, the size, the bytes
// written to it, and the restore that a signal handler may call.
#pragma once

#include <cstddef>

namespace tty {

// Opens the controlling terminal (/dev/tty). False, after a message on
// standard error, when there is none.
bool open_controlling();
// Runs on descriptors that are already open: keys are read from in, the
// page is written to out, and in is the terminal whose modes are set (both
// may be the same descriptor). False, after a message, when in is no
// terminal. The descriptors stay the caller's.
bool open_fds(int in, int out);
// Closes what open_controlling opened; the modes must have been given back.
void close();

int in_fd();
int out_fd();

// The terminal's own modes while the program runs, to be sent once raw mode
// is entered: auto-wrap off (writing the bottom-right cell must not scroll)
// and bracketed paste on (pasted text comes between marks). restore turns
// both back.
inline constexpr const char* kModes = "\033[?7l\033[?2004h";

// Switches to raw mode: bytes as typed, no echo, no signals from keys,
// output as sent.
void enter_raw();
bool is_raw();
// Gives the terminal back: colours, cursor, auto-wrap, bracketed paste off,
// the cursor on the line below the page (see set_prompt_row), then throws
// away input the program has not read (the shell would take it as typed)
// and sets the modes as found. Does nothing when not in raw mode.
// Async-signal-safe.
void restore();
// The row (1-based) the cursor goes to at the restore, before a line end.
void set_prompt_row(int row);

// The size in cells; false when the terminal does not tell.
bool size(int& cols, int& rows);
// True when this process group is the terminal's foreground.
bool in_foreground();

// Writes all of data to out; false when the terminal is gone.
bool write_all(const char* data, std::size_t n);

}  // namespace tty
