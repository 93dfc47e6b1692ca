// The count stream's system side on Windows. The name is opened under its
// UTF-16 form, so that Cyrillic names show as typed in Explorer; the file is
// binary (CR LF are the file's own bytes) and each batch goes out as one
// WriteFile of one contiguous buffer. The descriptor the stream keeps is a C
// runtime one over the file's handle. While open, the file is shared for
// reading only: another program (or stream) that wants to write it is
// refused by the system, and the file is left as it is. No blocks are
// reserved here (NTFS allocates large writes well as they come).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "console/cp866.h"
#include "count_file.h"

namespace {

// The UTF-8 path of open_path as UTF-16; empty when it is not valid UTF-8.
std::wstring wide(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, w.data(), n);
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}

// Creates or truncates the file; a C runtime descriptor, or -1.
int create(const std::wstring& path) {
    if (path.empty()) return -1;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) CloseHandle(h);
    return fd;
}

// Writes all n bytes to the descriptor's file; false on failure.
bool write_file(int fd, const char* data, std::size_t n) {
    auto* h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return false;
    while (n > 0) {
        DWORD part = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD done = 0;
        if (!WriteFile(h, data, part, &done, nullptr) || done == 0) return false;
        data += done;
        n -= done;
    }
    return true;
}

}  // namespace

// The path given here is UTF-8 (as on other systems); the stream's own open()
// does not go through it, it makes the UTF-16 name straight from the bytes.
count_stream::path_opener count_stream::open_path = [](const char* path, int flags, mode_t) {
    return (flags & O_CREAT) ? create(wide(path)) : -1;
};

bool count_stream::reserving = false;

void count_stream::give_back_reserved() {}

// Nothing to reserve here (a member all the same: the POSIX side reserves).
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
bool count_stream::reserve(std::uint64_t) { return false; }

void count_stream::release() { reserved_ = 0; }

int count_stream::fail() {
    failed_ = true;
    return 1;
}

count_stream::~count_stream() {
    close();
    delete[] room_;
}

int count_stream::open(const char* name) {
    close();
    // No name may hold a control character, as on every system.
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return 1;
    std::wstring path;
    for (const char* p = name; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        path += static_cast<wchar_t>(c < 0x80 ? c : cp866::to_unicode[c]);
    }
    int fd = create(path);
    return fd < 0 ? 1 : attach(fd);
}

int count_stream::attach(int fd) {
    if (fd < 0) return 1;
    close();
    fd_ = fd;
    failed_ = false;
    long long at = _lseeki64(fd, 0, SEEK_CUR);
    handed_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    // Without its room the stream still works, one system write per call.
    if (!room_) room_ = new (std::nothrow) char[batch_size];
    return 0;
}

int count_stream::put_all(const char* data, std::size_t n) {
    if (!write_file(fd_, data, n)) return fail();
    handed_ += n;
    return 0;
}

// There is no gathering write for ordinary files here: the pieces are put
// one after the other into the room, which then goes out in one write. The
// room holds every copied piece at or before the place it takes in the
// batch, so moving the pieces from the last to the first never overwrites
// one that is still to move.
int count_stream::drain() {
    int end = count_;
    std::size_t total = gathered_;
    count_ = 0;
    gathered_ = 0;
    room_used_ = 0;
    if (end == 0) return 0;
    const char* out;
    if (end == 1) {
        out = static_cast<const char*>(pieces_[0].iov_base);
    } else {
        std::size_t at = total;
        for (int i = end - 1; i >= 0; --i) {
            at -= pieces_[i].iov_len;
            std::memmove(room_ + at, pieces_[i].iov_base, pieces_[i].iov_len);
        }
        out = room_;
    }
    if (!write_file(fd_, out, total)) return fail();
    handed_ += total;
    return 0;
}

int count_stream::close() {
    if (fd_ < 0) return 0;
    int r = failed_ || (count_ > 0 && drain()) ? 1 : 0;
    reserved_ = 0;
    if (_close(fd_) != 0) r = 1;
    fd_ = -1;
    count_ = 0;
    gathered_ = 0;
    room_used_ = 0;
    return r;
}
