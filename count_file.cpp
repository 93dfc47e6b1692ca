#include "count_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/cp866.h"
#include "include/window.h"

count_stream::~count_stream() { close(); }

int count_stream::open(const char* name) {
    std::string path;
    char buf[4];
    for (const char* p = name; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) path += static_cast<char>(c);
        else path.append(buf, static_cast<std::size_t>(cp866::put_utf8(cp866::to_unicode[c], buf)));
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ < 0 ? 1 : 0;
}

int count_stream::write(const char* data, std::size_t n) {
    if (failed_ || fd_ < 0) return 1;
    while (n > 0) {
        ssize_t w = ::write(fd_, data, n);
        if (w <= 0) { failed_ = true; return 1; }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

int count_stream::flush() { return failed_ ? 1 : 0; }

int count_stream::close() {
    if (fd_ < 0) return 0;
    int r = failed_ ? 1 : 0;
    if (::close(fd_) != 0) r = 1;
    fd_ = -1;
    return r;
}

int write_count(count_stream& fyp, std::int16_t index, std::int32_t summ, std::int32_t kolvo,
                std::int32_t& sch, win& proc) {
    const char* grunt = "ГЫ "_866;
    int blocks = 0;
    std::int32_t q = summ / kolvo;
    if (fyp.write("File was created by ~Gub's Count~\r\n", 35)) return 1;
    for (std::int32_t j = 1; j <= index; ++j) {
        char num[16];
        int len = std::snprintf(num, sizeof num, "%d\r\n", static_cast<int>(j));
        if (fyp.write(num, static_cast<std::size_t>(len))) return 1;
        int z = 0;
        for (std::int32_t m = 1; m <= j; ++m) {
            if (z == 26) {
                if (fyp.write("\r\n", 2)) return 1;
                z = 0;
            }
            if (fyp.write(grunt, 3)) return 1;
            ++sch;
            ++z;
            if (sch == q || q == 0) {
                if (blocks < 42) {
                    proc.puts("\xB2");
                    ++blocks;
                }
                sch = 0;
            }
        }
        if (fyp.write("\r\n", 2)) return 1;
    }
    return 0;
}
