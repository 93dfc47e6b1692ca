// SPDX-License-Identifier: MIT
// The count file's system side on Windows. The name is opened under its
// UTF-16 form, so that Cyrillic names show as typed in Explorer; the file is
// binary (CR LF are the file's own bytes) and each batch goes out as one
// WriteFile of one contiguous buffer. While open, the file is shared for
// reading only: another program (or stream) that wants to write it is
// refused by the system, and the file is left as it is. The console itself
// is refused. No blocks are reserved here (NTFS allocates large writes well
// as they come).
#include "console/windows/windows_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstring>
#include <new>
#include <string>

namespace windows_file {

namespace {

// A UTF-8 path as UTF-16; empty when it is not valid UTF-8.
std::wstring wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, nullptr, 0);
    if (n <= 1) return {};
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, w.data(), n);
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}

// Whether the path names the console (CON, CONOUT$, con.txt, ...), which is
// no count file: the count would be written over the program's picture.
// Asked through a reading handle of its own, as the console's mode wants
// (CON takes no handle that both reads and writes).
bool is_console(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    bool console = GetConsoleMode(h, &mode) != 0;
    CloseHandle(h);
    return console;
}

// Creates or truncates the file; a C runtime descriptor, or -1.
int create(const std::wstring& path) {
    if (path.empty()) return -1;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    if (GetFileType(h) == FILE_TYPE_CHAR && is_console(path)) {
        CloseHandle(h);
        return -1;
    }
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

class file final : public con_file {
public:
    explicit file(int fd) : fd_(fd) {}
    ~file() override {
        close();
        delete[] room_;
    }
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    // There is no gathering write for ordinary files here: the pieces are
    // put one after the other into a room of the batch's size, which then
    // goes out in one write (a lone piece goes out from where it is).
    bool write(std::span<const con_piece> pieces, std::size_t total) override {
        if (pieces.size() == 1) return write_file(fd_, pieces[0].data, pieces[0].size);
        if (total > room_size_) {
            delete[] room_;
            room_ = new (std::nothrow) char[total];
            room_size_ = room_ ? total : 0;
        }
        if (!room_) {  // without the room, piece by piece
            for (const con_piece& p : pieces)
                if (!write_file(fd_, p.data, p.size)) return false;
            return true;
        }
        std::size_t at = 0;
        for (const con_piece& p : pieces) {
            std::memcpy(room_ + at, p.data, p.size);
            at += p.size;
        }
        return write_file(fd_, room_, at);
    }

    bool close() override {
        if (fd_ < 0) return true;
        bool ok = _close(fd_) == 0;
        fd_ = -1;
        return ok;
    }

private:
    int fd_;
    char* room_ = nullptr;
    std::size_t room_size_ = 0;
};

}  // namespace

con_file_ptr adopt(int fd) {
    if (fd < 0) return {};
    return con_file_ptr(new file(fd));
}

}  // namespace windows_file

con_file_ptr con_platform_open_file(const std::string& path) {
    return windows_file::adopt(windows_file::create(windows_file::wide(path)));
}
