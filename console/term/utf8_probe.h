// Whether a terminal in the C locale decodes UTF-8: a two-byte UTF-8 letter
// is written at the start of a line and the cursor position asked for
// (CSI 6n). A terminal that decodes UTF-8 moves one column, another one two;
// one that does not answer within the wait is taken as not decoding it.
#pragma once

#include <cstddef>
#include <string>

namespace utf8_probe {

// What is written: column 1, "Ж" in UTF-8, the position request.
inline constexpr char request[] = "\r\xD0\x96\033[6n";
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

// Asks the terminal on fd (in raw mode). Bytes that came with the answer and
// are not part of it (keys typed meanwhile) are appended to typed.
bool ask(int fd, std::string& typed);

}  // namespace utf8_probe
