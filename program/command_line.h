// SPDX-License-Identifier: MIT
// The program's command line: --help, --version, or nothing for the dialogue.
#pragma once

// Handles the arguments before any terminal is touched. Returns -1 when the
// dialogue is to run (no arguments); otherwise it has written the usage text,
// the version line or an error line and returns the exit status: 0 for
// --help and --version, 2 for an argument it does not know, 1 when standard
// output could not be written.
int command_line(int argc, char** argv);
