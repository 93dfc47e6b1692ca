// SPDX-License-Identifier: MIT
#include "console/term/guarded_open.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <string>

namespace posix_file {

namespace {

// Directories on the way are opened only to look up the next name.
#if defined(O_PATH)
constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kDirFlags = O_SEARCH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif
constexpr int kMaxLinks = 40;  // as the kernel: more links on one path are a loop

// A directory that everyone may write and only the owners of its entries may
// remove them from (/tmp): another user may have put anything there.
bool is_shared(const struct stat& dir) { return (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH); }
bool is_trusted(uid_t owner, const struct stat& dir) { return owner == geteuid() || owner == dir.st_uid; }

// The target of the link `name` in dir; false when it cannot be read.
bool read_link(int dir, const char* name, std::string& target) {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = readlinkat(dir, name, buf.data(), buf.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < buf.size()) {
            target.assign(buf.data(), static_cast<std::size_t>(n));
            return true;
        }
        buf.resize(buf.size() * 2);
    }
}

// Whether dir is in /proc, whose links to open files (/dev/stdout is
// /proc/self/fd/1) only the system can follow: their text names no path for
// a pipe or a socket ("pipe:[1234]").
bool in_proc(int dir) {
#ifdef __linux__
    struct statfs fs;
    return fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
#else
    (void)dir;
    return false;
#endif
}

// Closes the directory of the walk and ends it with fd (-1: with errno err).
int finish(int dir, int fd, int err) {
    ::close(dir);
    errno = err;
    return fd;
}

// Moves the walk on to the directory next, closing the one before; false,
// with errno and nothing left open, when next could not be had.
bool step(int& dir, struct stat& st, int next) {
    int err = errno;
    ::close(dir);
    dir = next;
    if (next >= 0 && fstat(next, &st) == 0) return true;
    if (next >= 0) {
        err = errno;
        ::close(next);
    }
    dir = -1;
    errno = err;
    return false;
}

}  // namespace

int system_open(const char* path, int flags, mode_t mode) {
    // The path is walked one name at a time, each symlink met checked before
    // it is followed, and the last name opened where it was looked up.
    std::string rest = path;
    if (rest.empty()) {
        errno = ENOENT;
        return -1;
    }
    struct stat dir_st;
    int dir = -1;
    if (!step(dir, dir_st, ::open(rest[0] == '/' ? "/" : ".", kDirFlags))) return -1;
    int links = 0;
    for (;;) {
        std::size_t b = rest.find_first_not_of('/');
        if (b == std::string::npos) return finish(dir, -1, EISDIR);  // the path names a directory
        std::size_t e = rest.find('/', b);
        std::string name = rest.substr(b, e - b);
        rest = e == std::string::npos ? "" : rest.substr(e);
        struct stat st;
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            if (is_shared(dir_st) && !is_trusted(st.st_uid, dir_st)) return finish(dir, -1, EACCES);
            if (++links > kMaxLinks) return finish(dir, -1, ELOOP);
            if (in_proc(dir)) {
                if (rest.empty()) {
                    int fd = openat(dir, name.c_str(), flags, mode);
                    return finish(dir, fd, errno);
                }
                if (!step(dir, dir_st, openat(dir, name.c_str(), kDirFlags & ~O_NOFOLLOW))) return -1;
                continue;
            }
            std::string target;
            if (!read_link(dir, name.c_str(), target)) return finish(dir, -1, errno);
            if (target.empty()) return finish(dir, -1, ENOENT);
            rest.insert(0, target);
            if (target[0] == '/' && !step(dir, dir_st, ::open("/", kDirFlags))) return -1;
            continue;
        }
        if (rest.empty()) {
            // The last name; a link put there since it was looked at is
            // refused, not followed.
            int fd = openat(dir, name.c_str(), flags | O_NOFOLLOW, mode);
            if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && is_shared(dir_st) &&
                !is_trusted(st.st_uid, dir_st)) {
                ::close(fd);  // someone else's file in a shared directory: left as it is
                return finish(dir, -1, EACCES);
            }
            return finish(dir, fd, errno);
        }
        if (!step(dir, dir_st, openat(dir, name.c_str(), kDirFlags))) return -1;
    }
}

}  // namespace posix_file
