// The count file: its stream and the writer that fills it while drawing the
// progress bar.
#pragma once

#include <cstddef>
#include <cstdint>

class win;

// The output stream of one count file, written through large buffered writes.
class count_stream {
public:
    count_stream() = default;
    ~count_stream();  // closes the file if still open
    count_stream(const count_stream&) = delete;
    count_stream& operator=(const count_stream&) = delete;

    // Creates (or truncates) the file named in code page 866 as an ordinary
    // file; the name is opened under the same characters in UTF-8.
    // 0 on success, 1 when the system refuses it.
    int open(const char* name_cp866);
    // Appends bytes; 0, or 1 once any write has failed (later calls do nothing).
    int write(const char* data, std::size_t n);
    // Hands buffered bytes to the system; 0, or 1 on failure.
    int flush();
    // Flushes and closes; 0, or 1 when a write, the flush or the close failed.
    // Closing a stream that is not open returns 0.
    int close();
    bool is_open() const { return fd_ >= 0; }
    bool failed() const { return failed_; }

private:
    int fd_ = -1;
    bool failed_ = false;
    char* buf_ = nullptr;
    std::size_t used_ = 0;
};

// Writes the count file for N = index into fyp: the header line, then the
// groups 1..N, with a block of the progress bar puts on proc at each block
// point while fewer than 42 blocks stand. summ is N * (N + 1) / 2, kolvo the
// bar width; sch counts the grunts since the last block point (the caller sets
// it to 0 for each run). Returns 0, or 1 when a write failed (the writer stops
// at the first failed write).
int write_count(count_stream& fyp, std::int16_t index, std::int32_t summ, std::int32_t kolvo,
                std::int32_t& sch, win& proc);
