// SPDX-License-Identifier: MIT
#include "console/term/posix_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

namespace posix_file {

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

// Makes a descriptor just opened without waiting the count file's. An
// ordinary file is locked first, so that no two programs write one file
// (through whatever path or link they name it), and only then emptied; a
// file another program holds is refused unchanged. Writes wait again as
// usual, but for a pipe, FIFO or device when watched (its waits are then the
// watch's). false when the file cannot be had.
bool claim(int fd, bool watched) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    if (S_ISREG(st.st_mode)) {
        int r;
        do r = flock(fd, LOCK_EX | LOCK_NB);
        while (r != 0 && errno == EINTR);
        // Where the file system has no locks the file is still written.
        if (r != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) return false;
        // An empty file is left alone: on ext4, truncating (even an empty
        // file) marks it as rewritten in place, and its close then starts
        // writing all of it out to the disk, which doubled the time of a
        // large count where the blocks were not reserved.
        if (fstat(fd, &st) != 0 || (st.st_size != 0 && ftruncate(fd, 0) != 0)) return false;
    }
    if (watched && !S_ISREG(st.st_mode)) return true;
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Whether the descriptor is the same terminal device as one of these.
bool is_terminal(int fd, const int (&terminal)[2]) {
    struct stat st, t;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    for (int other : terminal)
        if (other >= 0 && fstat(other, &t) == 0 && S_ISCHR(t.st_mode) && t.st_rdev == st.st_rdev) return true;
    return false;
}

class file final : public con_file {
public:
    file(int fd, const options& how) : fd_(fd), reserving_(how.reserving), watch_(how.watching) {
        off_t at = lseek(fd, 0, SEEK_CUR);
        start_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    }
    ~file() override { close(); }
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    bool write(std::span<const con_piece> pieces, std::size_t total) override;
    bool reserve(std::uint64_t from, std::uint64_t size) override;
    void release() override;
    bool close() override;

private:
    int fd_;
    bool reserving_;
    watch* watch_;
    std::uint64_t start_ = 0;     // the descriptor's offset when taken over
    std::uint64_t written_ = 0;   // bytes the system has taken
    std::uint64_t reserved_ = 0;  // the end of the reserved blocks past start_; 0: none
};

bool file::write(std::span<const con_piece> pieces, std::size_t total) {
    // Pieces to one gathering write: what the system takes at most.
    constexpr std::size_t kMaxIov = IOV_MAX;
    iovec iov[kMaxIov];
    std::size_t next = 0;
    while (next < pieces.size()) {
        std::size_t n = std::min(kMaxIov, pieces.size() - next);
        for (std::size_t i = 0; i < n; ++i)
            iov[i] = {const_cast<char*>(pieces[next + i].data), pieces[next + i].size};
        // Through short writes: a piece cut short goes on from its rest.
        std::size_t first = 0;
        while (first < n) {
            ssize_t w = ::writev(fd_, iov + first, static_cast<int>(n - first));
            if (w < 0 && errno == EINTR) continue;
            // A destination that cannot take more for now (a pipe, FIFO or
            // device) is waited for together with the console.
            if (w < 0 && errno == EAGAIN && watch_) {
                watch_->wait_writable(fd_);
                watch_->progress();
                continue;
            }
            if (w <= 0) return false;
            auto done = static_cast<std::size_t>(w);
            written_ += done;
            while (first < n && done >= iov[first].iov_len) done -= iov[first++].iov_len;
            if (done > 0) {
                iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + done;
                iov[first].iov_len -= done;
            }
        }
        next += n;
    }
    (void)total;  // the pieces say it
    return true;
}

bool file::reserve(std::uint64_t from, std::uint64_t size) {
#ifdef __linux__
    if (!reserving_ || fd_ < 0 || reserved_ || size == 0) return false;
    struct stat st;
    struct statfs fs;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || fstatfs(fd_, &fs) != 0 || !reserving_pays(fs.f_type))
        return false;
    from += start_;
    if (from > static_cast<std::uint64_t>(INT64_MAX) || size > static_cast<std::uint64_t>(INT64_MAX) - from)
        return false;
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
    (void)from;
    (void)size;
    return false;
#endif
}

void file::release() {
    if (!reserved_) return;
    reserved_ = 0;
    cut_to_length(fd_);
    int mine = fd_;
    g_reserved_fd.compare_exchange_strong(mine, -1);
}

bool file::close() {
    if (fd_ < 0) return true;
    // A count cut short leaves reserved blocks past its end.
    if (reserved_ > start_ + written_) release();
    int mine = fd_;
    g_reserved_fd.compare_exchange_strong(mine, -1);
    reserved_ = 0;
    bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
}

}  // namespace

void give_back_reserved() {
    int fd = g_reserved_fd.exchange(-1);
    if (fd >= 0) cut_to_length(fd);
}

con_file_ptr adopt(int fd, const options& how) {
    if (fd < 0) return {};
    return con_file_ptr(new file(fd, how));
}

con_file_ptr open(const std::string& path, const options& how) {
    // Not truncated here: claim() empties the file once it holds the lock.
    int fd;
    // A terminal named as the count file never becomes the program's own.
    do fd = how.open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return {};
    if (is_terminal(fd, how.terminal) || !claim(fd, how.watching != nullptr)) {
        ::close(fd);
        return {};
    }
    return adopt(fd, how);
}

}  // namespace posix_file

con_file_ptr con_platform_open_file(const std::string& path) { return posix_file::open(path); }
