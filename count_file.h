// The count file: its stream and the writer that fills it while drawing the
// progress bar.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/types.h>
#ifdef _WIN32
// The pieces of a batch, as a gathering write takes them elsewhere; the
// Windows side (count_file_win.cpp) puts them together itself.
struct iovec {
    void* iov_base;
    std::size_t iov_len;
};
#else
#include <sys/uio.h>
#endif

class win;

// The output stream of one count file. Written bytes are gathered until
// there are batch_size of them, which go to the system in one gathering write,
// so that every write but the last covers whole pages of the file. Small
// pieces are copied into the stream's own room; long pieces that the caller
// keeps unchanged (write_kept) are only pointed to, so the bulk of a count
// file is never copied before the system takes it. The first failed write
// stops the stream for good.
class count_stream {
public:
    static constexpr std::size_t batch_size = std::size_t{1} << 20;

    count_stream() = default;
    ~count_stream();  // closes the file if still open, whatever that reports
    count_stream(const count_stream&) = delete;
    count_stream& operator=(const count_stream&) = delete;

    // Creates (or truncates) the file named in code page 866 as an ordinary
    // file, mode 0666 less the umask; the name is opened under the same
    // characters in the locale's charset (charset::file_system_name). Never
    // waits. 0 on success; 1 when the name holds a control character (below
    // 20h, or 7Fh) or a letter the charset cannot hold, when the system
    // refuses it, for a FIFO without a reader, and for a file that another
    // count_stream holds open (an exclusive flock, kept until close()), which
    // is then left as it is.
    int open(const char* name_cp866);
    // What open() calls with the path: ::open unless replaced. A test
    // that must not create files under typed names (the fuzz target of the
    // dialogue) points it elsewhere. Returns a descriptor, or -1 with errno.
    using path_opener = int (*)(const char* path, int flags, mode_t mode);
    static path_opener open_path;
    // Takes over a descriptor already open for writing (a pipe, a terminal);
    // close() closes it. 0, or 1 for a negative descriptor.
    int attach(int fd);
    // Appends a copy of the bytes; 0, or 1 once any write has failed (later
    // calls do nothing).
    int write(const char* data, std::size_t n);
    // Appends bytes that stay unchanged for as long as the stream is open:
    // the stream may hand them to the system from where they are.
    int write_kept(const char* data, std::size_t n);
    // Hands gathered bytes to the system; 0, or 1 once any write has failed.
    int flush();
    // Announces that `size` more bytes are coming. On a file system where it
    // makes the writes faster, the file's blocks for them are set aside in one
    // call, the file's length unchanged; where that is refused or does not
    // pay, nothing happens. Reserved blocks that end up unwritten are given
    // back when the stream fails or closes, and by give_back_reserved().
    // Returns whether blocks were reserved.
    bool reserve(std::uint64_t size);
    // Gives the blocks reserved past the end of the written bytes back to the
    // file system. Async-signal-safe: for the handler of a signal that ends
    // the program, where the stream's own close never comes.
    static void give_back_reserved();
    // Off: reserve() does nothing (to compare with the writer as it was).
    static bool reserving;
    // Flushes and closes; 0, or 1 when a write, the flush or the close failed.
    // Closing a stream that is not open returns 0.
    int close();
    bool is_open() const { return fd_ >= 0; }
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t kKeptMin = 4096;  // shorter kept pieces are copied
    // Pieces of one batch: each kept piece (two may be cut at the batch's
    // ends) and the copied bytes between them.
    static constexpr int kMaxPieces = 2 * static_cast<int>(batch_size / kKeptMin) + 4;
    static_assert(kMaxPieces <= 1024, "more pieces than one gathering write takes");

    // Adds a piece, merging it with the last one when they touch.
    void add(const char* data, std::size_t n);
    // Hands the gathered pieces to the system, through short writes and
    // interrupted calls, and empties the stream; 1 on failure (the stream is
    // then failed).
    int drain();
    // Writes n bytes straight to the descriptor (when there is no room); 1 on failure.
    int put_all(const char* data, std::size_t n);
    // Fails the stream for good, giving back any reservation.
    int fail();
    // Cuts the file back to the bytes it holds, freeing reserved blocks past them.
    void release();

    int fd_ = -1;
    bool failed_ = false;
    char* room_ = nullptr;  // batch_size bytes; null when they could not be had: unbuffered
    std::size_t room_used_ = 0;
    iovec pieces_[kMaxPieces];
    int count_ = 0;
    std::size_t gathered_ = 0;
    std::uint64_t handed_ = 0;    // bytes the system has taken
    std::uint64_t reserved_ = 0;  // the end of the reserved blocks; 0: none
};

// The bytes write_count writes for N = index: the header line alone for N < 1.
std::uint64_t count_file_size(std::int16_t index);

// Writes the count file for N = index into fyp: the header line, then the
// groups 1..N, with a block of the progress bar puts on proc at each block
// point while fewer than 42 blocks stand. summ is N * (N + 1) / 2 and kolvo
// the bar width; the block interval is summ / kolvo. sch counts the grunts
// since the last block point: the writer sets it to 0 first, so every run
// starts on an empty bar, and leaves the count of the run's end in it.
// The file's space is reserved first (count_stream::reserve). Everything is
// handed to the system before the return. Returns 0, or 1 when a write failed
// (the writer stops at the first failed write).
int write_count(count_stream& fyp, std::int16_t index, std::int32_t summ, std::int32_t kolvo,
                std::int32_t& sch, win& proc);
