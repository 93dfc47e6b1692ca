// SPDX-License-Identifier: MIT
// The count file on a POSIX system: a descriptor written with gathering
// writes, locked against a second writer, its blocks reserved up front on the
// file systems where that pays.
#pragma once

#include <sys/types.h>

#include <string>

#include "console/file.h"
#include "console/term/guarded_open.h"

namespace posix_file {

// How a path is opened: system_open (guarded_open.h) unless a caller (a test that must not
// create files under typed names) passes its own. A descriptor, or -1 with
// errno.
using opener = int (*)(const char* path, int flags, mode_t mode);

// What a write does while a pipe, FIFO or device cannot take more for now,
// so that the program stays alive however slowly the destination takes the
// bytes: it waits in wait_writable() and calls progress() after each wait,
// which may end the program. (Between batches the count stream itself lets
// the console look after the terminal.)
class watch {
public:
    virtual ~watch() = default;
    virtual void progress() = 0;
    // Returns when fd can take more bytes, or earlier when progress() is due.
    virtual void wait_writable(int fd) = 0;
};

struct options {
    opener open = system_open;
    bool reserving = true;  // off: reserve() does nothing (the writer as it was)
    // Descriptors of the program's own terminal (-1: none). The count file
    // may not be that terminal: the count would be written over its picture.
    int terminal[2] = {-1, -1};
    // With a watch, a file that is not an ordinary file is written without
    // blocking (the waits are the watch's); without one, writes block.
    watch* watching = nullptr;
};

// Creates the file, mode 0666 less the umask, or takes it over and empties
// it. Never waits: a FIFO without a reader is refused at once. An ordinary
// file is locked (flock) while open, so a file another program writes is
// refused and left as it is; the program's terminal is refused too (under
// any of its names). nullptr when the file cannot be had.
con_file_ptr open(const std::string& path, const options& how = {});
// Takes over a descriptor already open for writing (a pipe, a terminal); the
// file's close() closes it. nullptr for a negative descriptor. Its blocking
// mode stays as it is.
con_file_ptr adopt(int fd, const options& how = {});

// Gives back the blocks reserved past the written end of the file whose
// reservation is out. Async-signal-safe: for the handler of a signal that
// ends the program, where the file's own close never comes.
void give_back_reserved();

}  // namespace posix_file
