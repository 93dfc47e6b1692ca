// The console backend on a real terminal: termios and VT/xterm sequences over
// /dev/tty.
#pragma once

// Opens the controlling terminal, switches it to raw mode, installs the
// signal handlers and the backend. Without a terminal it writes a message to
// standard error and returns false. The terminal is restored at every exit.
bool term_open();

// Shows the last page, restores the terminal's modes, cursor and colours and
// puts the cursor below the page. Safe to call more than once.
void term_close();
