// SPDX-License-Identifier: MIT
// The count file's stream: bytes gathered into whole batches, small pieces
// copied into a room of its own and long ones pointed to, handed to the file
// the console opened.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/file.h"

// The output stream of one count file. Written bytes are gathered until
// there are batch_size of them, which go to the file in one call,
// so that every write but the last covers whole pages of the file. Small
// pieces are copied into the stream's own room; long pieces that the caller
// keeps unchanged (write_kept) are only pointed to, so the bulk of a count
// file is never copied before the system takes it. The first failed write
// stops the stream for good. Between batches, at most every
// con_busy_every_ms, the stream lets the console look after the screen and
// the keyboard (con_busy): a break key typed meanwhile ends the program
// there, the file holding the batches handed over. The first batch is always
// followed by a look.
class count_stream {
public:
    static constexpr std::size_t batch_size = std::size_t{1} << 20;
    // The clock the console's turns are timed by: milliseconds of a
    // monotonic clock.
    using clock_ms = std::int64_t (*)();
    // The monotonic clock of the system (the default).
    static std::int64_t steady_ms();

    count_stream() = default;
    ~count_stream();  // closes the file if still open, whatever that reports
    count_stream(const count_stream&) = delete;
    count_stream& operator=(const count_stream&) = delete;

    // Creates (or truncates) the file named in code page 866 as an ordinary
    // file, mode 0666 less the umask, under the system's spelling of the name
    // (con_file_name). Never waits. 0 on success; 1 when the name holds a
    // control character (below 20h, or 7Fh) or a letter the system cannot
    // spell, when the system refuses it, for a FIFO without a reader, and for
    // a file that another count_stream holds open, which is then left as it is.
    int open(const char* name_cp866);
    // The same for a name as typed: its first `typed` bytes, where a 00h (what
    // a key without a character stores) is refused like any other control
    // character; so is a name whose terminator comes before `typed`.
    int open(const char* name_cp866, std::size_t typed);
    // Takes over a file already open (a pipe, a terminal, a file opened by
    // other means); close() closes it. 0, or 1 for none.
    int attach(con_file_ptr file);
    // Appends a copy of the bytes; 0, or 1 once any write has failed (later
    // calls do nothing).
    int write(const char* data, std::size_t n);
    // Appends bytes that stay unchanged for as long as the stream is open:
    // the stream may hand them to the system from where they are.
    int write_kept(const char* data, std::size_t n);
    // Hands gathered bytes to the system; 0, or 1 once any write has failed.
    int flush();
    // Announces that `size` more bytes are coming: the file may set their
    // room aside in one call (con_file::reserve). Reserved room that ends up
    // unwritten is given back when the stream fails or closes; the stream's
    // own room for copied bytes is made no larger than they need. Returns
    // whether room was reserved.
    bool reserve(std::uint64_t size);
    // Flushes and closes; 0, or 1 when a write, the flush or the close failed.
    // Closing a stream that is not open returns 0.
    int close();
    bool is_open() const { return static_cast<bool>(file_); }
    bool failed() const { return failed_; }
    // Times the console's turns by another clock (a test's); null for the
    // system's.
    void set_clock(clock_ms now) { now_ = now ? now : steady_ms; }

private:
    static constexpr std::size_t kKeptMin = 4096;  // shorter kept pieces are copied
    // Pieces of one batch: each kept piece (two may be cut at the batch's
    // ends) and the copied bytes between them.
    static constexpr int kMaxPieces = 2 * static_cast<int>(batch_size / kKeptMin) + 4;

    // Adds a piece, merging it with the last one when they touch.
    void add(const char* data, std::size_t n);
    // Hands the gathered pieces to the file and empties the stream; 1 on
    // failure (the stream is then failed).
    int drain();
    // Fails the stream for good, giving back any reservation.
    int fail();
    // Counts n bytes the file took; then the console's turn, when due.
    void handed(std::size_t n);
    // Whether there is room to copy into, making or growing it as wanted.
    bool buffered();

    con_file_ptr file_;
    bool failed_ = false;
    char* room_ = nullptr;  // for copied bytes; null when it could not be had: unbuffered
    std::size_t room_size_ = 0;
    std::size_t room_wanted_ = batch_size;  // what the file at hand needs
    std::size_t room_used_ = 0;
    con_piece pieces_[kMaxPieces];
    int count_ = 0;
    std::size_t gathered_ = 0;
    std::uint64_t handed_ = 0;  // bytes the file has taken
    clock_ms now_ = steady_ms;
    bool looked_ = false;       // whether the console has had a turn
    std::int64_t busy_at_ = 0;  // the console's last turn, by now_
};
