// SPDX-License-Identifier: MIT
// Whether a terminal in the C locale decodes UTF-8: a two-byte UTF-8 letter
// is written at the start of a line and the cursor position asked for
// (CSI 6n). A terminal that decodes UTF-8 moves one column, another one two;
// one that does not answer within the wait is taken as not decoding it.
#pragma once

#include <cstddef>
#include <string>

namespace utf8_probe {

// What is written: column 1, "Я" in UTF-8, the position request. Both its
// bytes are printable characters in the usual single-byte sets (Latin-1
// "Ð¯", KOI8-R "п╧", code page 866 "╨п"), so a terminal in one of them
// moves two columns.
inline constexpr char request[] = "\r\xD0\xAF\033[6n";
// What puts the line back: column 1, the line cleared.
inline constexpr char cleanup[] = "\r\033[K";
// The longest wait for the answer.
constexpr int wait_ms = 200;

// Finds a cursor position report (ESC [ row ; col R) in the bytes read. On
// finding one: its column, and begin/end delimit it in the bytes. -1 when
// there is none (yet).
int find_report(const std::string& in, std::size_t& begin, std::size_t& end);

// The answer's meaning: true for one column moved.
inline bool decodes_utf8(int column) { return column == 2; }

// Asks the terminal (in raw mode, read from in, written to on out): the
// column it reports, or -1 when it did not answer in time. Bytes that came
// with the answer and are not part of it (keys typed meanwhile) are
// appended to typed.
int ask(int in, int out, std::string& typed);

}  // namespace utf8_probe
