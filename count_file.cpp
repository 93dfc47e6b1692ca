#include "count_file.h"

// The system side of the stream: POSIX here, Windows in count_file_win.cpp.
#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "console/cp866.h"
#ifndef _WIN32
#include "console/term/charset.h"
#endif
#include "include/window.h"

// ---- count_stream --------------------------------------------------------

#ifndef _WIN32
count_stream::path_opener count_stream::open_path = [](const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
};

bool count_stream::reserving = true;

namespace {

// The descriptor of the file whose reservation is still out, for
// give_back_reserved(); -1: none.
std::atomic<int> g_reserved_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads it");

// Cuts the file to its length, which frees the blocks reserved past it.
// Async-signal-safe (fstat and ftruncate).
void cut_to_length(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    while (ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
    }
}

#ifdef __linux__
// Whether reserving the blocks in one call makes the writes faster. On ext4,
// xfs and btrfs a buffered write that extends the file otherwise reserves and
// later allocates its blocks one page at a time (delayed allocation), about
// 40 % of the write's time for a large count file; with the extent reserved
// up front that bookkeeping is gone. On tmpfs the reservation puts zeroed
// pages into memory that the writes then overwrite, which only costs (about
// 5 %), and elsewhere (network and FUSE file systems, ZFS) it is unsupported,
// emulated or of unknown gain: there the file is written as it comes.
bool reserving_pays(decltype(statfs::f_type) type) {
    switch (type) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3, where only extent files take it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC: return true;
    default: return false;
    }
}
#endif

}  // namespace

void count_stream::give_back_reserved() {
    int fd = g_reserved_fd.exchange(-1);
    if (fd >= 0) cut_to_length(fd);
}

bool count_stream::reserve(std::uint64_t size) {
#ifdef __linux__
    if (!reserving || fd_ < 0 || failed_ || reserved_ || size == 0) return false;
    struct stat st;
    struct statfs fs;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || fstatfs(fd_, &fs) != 0 || !reserving_pays(fs.f_type))
        return false;
    std::uint64_t from = handed_ + gathered_;
    if (size > static_cast<std::uint64_t>(INT64_MAX) - from) return false;
    // Known before the call: a signal during it gives back what it took.
    reserved_ = from + size;
    g_reserved_fd.store(fd_);
    int r;
    do r = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(size));
    while (r != 0 && errno == EINTR);
    if (r == 0) return true;
    // Refused: no room for all of it (a part may have been taken), no support.
    release();
    return false;
#else
    (void)size;
    return false;
#endif
}

void count_stream::release() {
    if (!reserved_) return;
    reserved_ = 0;
    cut_to_length(fd_);
    int mine = fd_;
    g_reserved_fd.compare_exchange_strong(mine, -1);
}

int count_stream::fail() {
    failed_ = true;
    release();
    return 1;
}

count_stream::~count_stream() {
    close();
    delete[] room_;
}

namespace {

// A character below 20h or 7Fh: no name may hold one (a hazard wherever the
// name is listed or handed to a script).
bool has_control(const char* name) {
    for (const char* p = name; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// Makes a descriptor just opened without waiting the count file's. An
// ordinary file is locked first, so that no two programs write one file
// (through whatever path or link they name it), and only then emptied; a
// file another program holds is refused unchanged. Writes wait again as
// usual. 0, or 1 when the file cannot be had.
int claim(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 1;
    if (S_ISREG(st.st_mode)) {
        int r;
        do r = flock(fd, LOCK_EX | LOCK_NB);
        while (r != 0 && errno == EINTR);
        // Where the file system has no locks the file is still written.
        if (r != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) return 1;
        // An empty file is left alone: on ext4, truncating (even an empty
        // file) marks it as rewritten in place, and its close then starts
        // writing all of it out to the disk, which doubled the time of a
        // large count where the blocks were not reserved.
        if (fstat(fd, &st) != 0 || (st.st_size != 0 && ftruncate(fd, 0) != 0)) return 1;
    }
    int flags = fcntl(fd, F_GETFL);
    return flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? 1 : 0;
}

}  // namespace

int count_stream::open(const char* name) {
    close();
    if (has_control(name)) return 1;
    std::string path;
    if (!charset::file_system_name(name, path)) {  // a letter the locale cannot spell
        errno = EILSEQ;
        return 1;
    }
    // Never waits: a FIFO without a reader is refused at once. Not truncated
    // here: claim() empties the file once it holds the lock.
    int fd;
    do fd = open_path(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return 1;
    if (claim(fd) != 0) {
        ::close(fd);
        return 1;
    }
    return attach(fd);
}

int count_stream::attach(int fd) {
    if (fd < 0) return 1;
    close();
    fd_ = fd;
    failed_ = false;
    off_t at = lseek(fd, 0, SEEK_CUR);
    handed_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    // Without its room the stream still works, one system write per call.
    if (!room_) room_ = new (std::nothrow) char[batch_size];
    return 0;
}

int count_stream::put_all(const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd_, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return fail();
        data += w;
        n -= static_cast<std::size_t>(w);
        handed_ += static_cast<std::size_t>(w);
    }
    return 0;
}
#endif

void count_stream::add(const char* data, std::size_t n) {
    if (count_ > 0 &&
        static_cast<const char*>(pieces_[count_ - 1].iov_base) + pieces_[count_ - 1].iov_len == data)
        pieces_[count_ - 1].iov_len += n;
    else pieces_[count_++] = {const_cast<char*>(data), n};
    gathered_ += n;
}

#ifndef _WIN32
int count_stream::drain() {
    int next = 0, end = count_;
    count_ = 0;
    gathered_ = 0;
    room_used_ = 0;
    while (next < end) {
        ssize_t w = ::writev(fd_, pieces_ + next, end - next);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return fail();
        // Step past what went out; a piece cut short goes on from its rest.
        auto done = static_cast<std::size_t>(w);
        handed_ += done;
        while (next < end && done >= pieces_[next].iov_len) done -= pieces_[next++].iov_len;
        if (done > 0) {
            pieces_[next].iov_base = static_cast<char*>(pieces_[next].iov_base) + done;
            pieces_[next].iov_len -= done;
        }
    }
    return 0;
}
#endif

// Both writers fill the batch to exactly batch_size before draining it. The
// room holds batch_size bytes and so cannot run out first, and kept pieces
// are long enough for the list of pieces to last too (were it ever full, it
// would simply go out early).

int count_stream::write(const char* data, std::size_t n) {
    if (fd_ < 0 || failed_) return 1;
    if (!room_) return put_all(data, n);
    while (n > 0) {
        if (count_ == kMaxPieces && drain()) return 1;
        std::size_t k = std::min(n, batch_size - gathered_);
        std::memcpy(room_ + room_used_, data, k);
        add(room_ + room_used_, k);
        room_used_ += k;
        data += k;
        n -= k;
        if (gathered_ == batch_size && drain()) return 1;
    }
    return 0;
}

int count_stream::write_kept(const char* data, std::size_t n) {
    if (n < kKeptMin || !room_) return write(data, n);
    if (fd_ < 0 || failed_) return 1;
    while (n > 0) {
        if (count_ == kMaxPieces && drain()) return 1;
        std::size_t k = std::min(n, batch_size - gathered_);
        add(data, k);
        data += k;
        n -= k;
        if (gathered_ == batch_size && drain()) return 1;
    }
    return 0;
}

int count_stream::flush() {
    if (fd_ < 0 || failed_) return 1;
    return count_ > 0 ? drain() : 0;
}

#ifndef _WIN32
int count_stream::close() {
    if (fd_ < 0) return 0;
    int r = failed_ || (count_ > 0 && drain()) ? 1 : 0;
    // A count cut short leaves reserved blocks past its end.
    if (reserved_ > handed_) release();
    int mine = fd_;
    g_reserved_fd.compare_exchange_strong(mine, -1);
    reserved_ = 0;
    if (::close(fd_) != 0) r = 1;
    fd_ = -1;
    count_ = 0;
    gathered_ = 0;
    room_used_ = 0;
    return r;
}
#endif

// ---- write_count ---------------------------------------------------------

namespace {

constexpr int kPerLine = 26;                          // grunts on a full line
constexpr std::size_t kLineBytes = kPerLine * 3 + 2;  // a full grunt line with its CR LF
constexpr int kChunkLines = 256;                      // full lines handed over in one call

// kChunkLines full grunt lines, handed to the stream from where they are. The
// last grunts of any line with its CR LF are a tail of the first line, which
// gives the short last line of a group.
struct grunt_lines {
    char b[kChunkLines * kLineBytes];
};

constexpr grunt_lines make_grunt_lines() {
    const char* grunt = "ГЫ "_866;
    grunt_lines g{};
    std::size_t k = 0;
    for (int line = 0; line < kChunkLines; ++line) {
        for (int i = 0; i < kPerLine; ++i)
            for (int c = 0; c < 3; ++c) g.b[k++] = grunt[c];
        g.b[k++] = '\r';
        g.b[k++] = '\n';
    }
    return g;
}

constexpr grunt_lines kLines = make_grunt_lines();

// The bar's side of the writer: a block at every step-th grunt of the run
// while fewer than 42 blocks stand. The writer tells it how many grunts it has
// handed to the stream, and the blocks due by then are drawn in order.
class progress_bar {
public:
    progress_bar(win& proc, std::int64_t step) : proc_(proc), step_(step), next_(step) {}

    void passed(std::int64_t grunts) {
        while (next_ > 0 && grunts >= next_) {
            proc_.puts("▓"_866);
            next_ = ++blocks_ < 42 ? next_ + step_ : 0;
        }
    }

private:
    win& proc_;
    std::int64_t step_;  // grunts from one block point to the next; 0: none
    std::int64_t next_;  // grunt of the next block to draw; 0: no more blocks
    int blocks_ = 0;
};

// j in decimal followed by CR LF; returns the length.
std::size_t number_line(std::int32_t j, char* out) {
    char digits[12];
    std::size_t n = 0;
    do digits[n++] = static_cast<char>('0' + j % 10);
    while ((j /= 10) > 0);
    for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    out[n++] = '\r';
    out[n++] = '\n';
    return n;
}

}  // namespace

std::uint64_t count_file_size(std::int16_t index) {
    std::uint64_t size = 35;  // the header line
    if (index < 1) return size;
    auto n = static_cast<std::uint64_t>(index);
    // Per group: the number, two line ends, the grunts, a line end after
    // every full line of 26 but the last.
    for (std::uint64_t low = 1, digits = 1; low <= n; low *= 10, ++digits)
        size += digits * (std::min(n, low * 10 - 1) - low + 1);
    size += 4 * n + 3 * n * (n + 1) / 2;
    // The line ends inside group j: (j - 1) / 26, summed over j = 1..n.
    std::uint64_t full = n / kPerLine, rest = n % kPerLine;
    size += 2 * (kPerLine * (full * (full - 1) / 2) + rest * full);
    return size;
}

int write_count(count_stream& fyp, std::int16_t index, std::int32_t summ, std::int32_t kolvo,
                std::int32_t& sch, win& proc) {
    // Block points, as a loop that counts sch up from 0 grunt by grunt and
    // draws when sch reaches q (then sch = 0) would meet them: every q-th
    // grunt for q > 0, every grunt for q = 0, never for q < 0 (sch never
    // falls to a negative q). A zero width, which the division cannot take,
    // draws no bar.
    sch = 0;
    bool has_q = kolvo != 0 && !(summ == INT32_MIN && kolvo == -1);
    std::int32_t q = has_q ? summ / kolvo : -1;
    progress_bar bar(proc, q > 0 ? q : q == 0 ? 1 : 0);
    fyp.reserve(count_file_size(index));

    if (fyp.write("File was created by ~Gub's Count~\r\n", 35)) return 1;
    std::int64_t grunts = 0;
    for (std::int32_t j = 1; j <= index; ++j) {
        char head[16];
        if (fyp.write(head, number_line(j, head))) return 1;
        // All lines of the group but the last are full; the last holds 1..26.
        std::int32_t left = j;
        while (left > kPerLine) {
            std::int32_t lines = std::min((left - 1) / kPerLine, kChunkLines);
            if (fyp.write_kept(kLines.b, static_cast<std::size_t>(lines) * kLineBytes)) return 1;
            left -= lines * kPerLine;
            grunts += lines * kPerLine;
            bar.passed(grunts);
        }
        std::size_t tail = static_cast<std::size_t>(left) * 3 + 2;
        if (fyp.write(kLines.b + kLineBytes - tail, tail)) return 1;
        grunts += left;
        bar.passed(grunts);
    }
    // What sch holds after the last grunt.
    if (q > 0) sch = static_cast<std::int32_t>(grunts % q);
    else if (q < 0) sch = static_cast<std::int32_t>(grunts);
    return fyp.flush();
}
