// SPDX-License-Identifier: MIT
// What the program does with signals while it runs on the terminal: the one
// place that decides which signals are ignored, which end the program (the
// terminal given back first) and which are noted for the input loop.
#pragma once

namespace term_signals {

// The signals the program ignores so that they turn into errors instead:
// SIGXFSZ (a write past the file size limit then fails with EFBIG) and
// SIGPIPE (a write to a FIFO or pipe whose reader has gone then fails with
// EPIPE); both are reported like a full disk. Called before install.
void apply_policy();

// Installs the handlers. Every signal whose default action ends the program
// (but one ignored already, as under nohup) runs the console's fatal-signal
// cleanup, then restore, then ends the program as that signal would.
// SIGTSTP gives the terminal back (restore) before the stop. SIGWINCH and
// SIGCONT are noted and wake the input wait. restore must be
// async-signal-safe.
void install(void (*restore)());
// Puts back the actions found at install.
void uninstall();

// Takes the note of a resize or of a continue after a stop (clearing it).
bool take_resize();
bool take_continue();
// Notes a continue again (to be handled later).
void note_continue();
// Notes a resize (to redraw everything).
void note_resize();
// True when a resize or a continue waits to be taken.
bool any_pending();

// The descriptor that becomes readable when a note is made; -1 when none.
int wake_fd();
// Empties it.
void drain_wake();

// Ends the program as signal sig would, after the console's fatal-signal
// cleanup; the terminal must have been given back.
[[noreturn]] void end_by(int sig);

}  // namespace term_signals
