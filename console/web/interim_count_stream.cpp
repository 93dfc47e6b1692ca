// INTERIM: the count stream's system side over con_file, until the core's
// sink lands; compiled with count_file.cpp built as for Windows.
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "console/file.h"
#include "count_file.h"

namespace {
// Open files by the number a stream holds in fd_. Numbers start above the three standard streams
// and are not reused after a close.
std::map<int, std::unique_ptr<con_file>> g_files;
int g_next = 3;
}  // namespace

bool con_file_name(const char* name, std::string& out) {
    out.clear();
    for (const char* p = name; *p; ++p) {
        char buf[4];
        // One code page 866 byte can become several bytes of UTF-8, so the name may grow.
        int n = cp866::put_utf8(cp866::to_unicode[static_cast<unsigned char>(*p)], buf);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}
std::unique_ptr<con_file> con_open_file(const std::string& path) { return con_platform_open_file(path); }

count_stream::path_opener count_stream::open_path = nullptr;
bool count_stream::reserving = false;
void count_stream::give_back_reserved() {}
bool count_stream::reserve(std::uint64_t) { return false; }
void count_stream::release() { reserved_ = 0; }
int count_stream::fail() {
    failed_ = true;
    return 1;
}
count_stream::~count_stream() {
    // close may still have gathered pieces to write, so room_ is freed only after it.
    close();
    delete[] room_;
}
int count_stream::open(const char* name) {
    close();
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return 1;
    std::string path;
    con_file_name(name, path);
    auto f = con_open_file(path);
    if (!f) return 1;
    int fd = g_next++;
    g_files[fd] = std::move(f);
    return attach(fd);
}
int count_stream::attach(int fd) {
    if (fd < 0) return 1;
    fd_ = fd;
    failed_ = false;
    handed_ = 0;
    // The buffer is allocated once and kept for later files until the destructor.
    if (!room_) room_ = new (std::nothrow) char[batch_size];
    return 0;
}
int count_stream::put_all(const char* data, std::size_t n) {
    con_piece p{data, n};
    if (!g_files[fd_]->write(std::span<const con_piece>(&p, 1), n)) return fail();
    // handed_ counts only bytes whose write succeeded.
    handed_ += n;
    return 0;
}
int count_stream::drain() {
    // The counters are taken over and cleared before the write, so pieces of a failed write are
    // not sent a second time by a later drain.
    int end = count_;
    std::size_t total = gathered_;
    count_ = 0;
    gathered_ = 0;
    room_used_ = 0;
    if (end == 0) return 0;
    std::vector<con_piece> p;
    for (int i = 0; i < end; ++i) p.push_back({static_cast<const char*>(pieces_[i].iov_base), pieces_[i].iov_len});
    if (!g_files[fd_]->write(p, total)) return fail();
    handed_ += total;
    return 0;
}
int count_stream::close() {
    if (fd_ < 0) return 0;
    // After an earlier failure nothing more is written, but the file is still closed and the
    // result is 1.
    int r = failed_ || (count_ > 0 && drain()) ? 1 : 0;
    if (!g_files[fd_]->close()) r = 1;
    g_files.erase(fd_);
    fd_ = -1;
    // A failed stream skipped drain, so its gathered pieces are dropped here and cannot reach the
    // next file.
    count_ = 0;
    gathered_ = 0;
    room_used_ = 0;
    return r;
}
