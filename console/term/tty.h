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

// Reads the modes the terminal has now as the ones to give back (the
// shell's), the raw modes derived from them. open_controlling and open_fds
// read them too; a program started in the background reads them again once
// it is in the foreground, where the shell has put its own.
void save_modes();

// The terminal's own modes while the program runs, to be sent once raw mode
// is entered: auto-wrap off (writing the bottom-right cell must not scroll),
// bracketed paste on (pasted text comes between marks) and the mouse's
// presses, releases and wheel reported (1000, no motion) in SGR's encoding
// (1006; a terminal without it reports in X10's). restore turns them back.
// A terminal keeps Shift+click for its own selection and paste.
inline constexpr const char* kModes = "\033[?7l\033[?2004h\033[?1000h\033[?1006h";
// The longest restore waits for the terminal to answer its status request,
// by which every mouse report sent before the reset has arrived.
constexpr int kDrainMs = 200;

// Switches to raw mode: bytes as typed, no echo, no signals from keys,
// output as sent.
void enter_raw();
// True while the terminal is in the program's modes (between enter_raw and
// restore or let_go).
bool is_raw();
// Lets the terminal go without a word or a change: the program was continued
// in the background, where the shell's modes are already in place.
void let_go();
// Gives the terminal back: colours, cursor, auto-wrap, bracketed paste and
// mouse reports off, the cursor on the line below the page (see
// set_prompt_row); then asks the terminal's status and reads up to its
// answer (kDrainMs at most), so that the mouse reports still on their way
// are in; then throws away input the program has not read (the shell would
// take it as typed) and sets the modes as found. Does nothing when not in
// raw mode. Async-signal-safe.
void restore();
// The row (1-based) the cursor goes to at the restore, before a line end.
void set_prompt_row(int row);

// The size in cells; false when the terminal does not tell.
bool size(int& cols, int& rows);
// True when this process group is the terminal's foreground, or when the
// terminal is none whose foreground is this session's business (not the
// controlling terminal).
bool in_foreground();

// Writes all of data to out; false when the terminal is gone.
bool write_all(const char* data, std::size_t n);

}  // namespace tty
