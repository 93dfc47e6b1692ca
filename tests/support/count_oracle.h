// SPDX-License-Identifier: MIT
// What a count file holds, worked out from its format alone (the header
// line, then for every j the number j and j grunts, 26 to a line, every line
// ended by CR LF), for every test, fuzz target and benchmark that checks or
// sizes one. It shares nothing with the program's writer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace oracle {

inline const std::string kHeader = "File was created by ~Gub's Count~\r\n";  // 35 bytes
inline const std::string kGrunt = "\x83\x9B ";                               // "ГЫ " in code page 866
inline const std::string kEol = "\r\n";
constexpr int kGruntsPerLine = 26;

// Appends group j: its number line, then grunt after grunt with a line end
// first whenever 26 already stand on the line, then the final line end.
inline void append_group(std::string& out, std::int32_t j) {
    out += std::to_string(j) + kEol;
    int z = 0;
    for (std::int32_t m = 1; m <= j; ++m) {
        if (z == kGruntsPerLine) {
            out += kEol;
            z = 0;
        }
        out += kGrunt;
        ++z;
    }
    out += kEol;
}

// The whole file for a count n (n < 1: the header line alone).
inline std::string count_bytes(std::int32_t n) {
    std::string out = kHeader;
    for (std::int32_t j = 1; j <= n; ++j) append_group(out, j);
    return out;
}

// Bytes of group j: digits of j + 2 + 3j + 2 * floor((j - 1) / 26) + 2.
inline std::uint64_t group_size(std::int64_t j) {
    std::uint64_t digits = std::to_string(j).size();
    auto u = static_cast<std::uint64_t>(j);
    return digits + 2 + 3 * u + 2 * ((u - 1) / kGruntsPerLine) + 2;
}

// Bytes of the whole file for a count n.
inline std::uint64_t count_size(std::int32_t n) {
    std::uint64_t size = kHeader.size();
    for (std::int32_t j = 1; j <= n; ++j) size += group_size(j);
    return size;
}

// The count whose file has exactly `size` bytes (0 for the header alone),
// or -1 when no whole count has that size (up to max_n).
inline std::int32_t count_of_size(std::uint64_t size, std::int32_t max_n = 32767) {
    std::uint64_t at = kHeader.size();
    std::int32_t n = 0;
    while (at < size && n < max_n) at += group_size(++n);
    return at == size ? n : -1;
}

// The file for a count n handed out in pieces of any size, a group at a
// time, for files too large to hold.
class count_reader {
public:
    explicit count_reader(std::int32_t n) : n_(n), buf_(kHeader) {}

    // Copies up to cap of the next bytes into out; fewer only at the end.
    std::size_t read(char* out, std::size_t cap) {
        std::size_t done = 0;
        while (done < cap) {
            if (pos_ == buf_.size()) {
                if (j_ >= n_) break;
                buf_.clear();
                pos_ = 0;
                append_group(buf_, ++j_);
            }
            std::size_t k = std::min(cap - done, buf_.size() - pos_);
            std::memcpy(out + done, buf_.data() + pos_, k);
            pos_ += k;
            done += k;
        }
        return done;
    }
    bool at_end() const { return pos_ == buf_.size() && j_ >= n_; }

private:
    std::int32_t n_;
    std::int32_t j_ = 0;
    std::string buf_;
    std::size_t pos_ = 0;
};

// Compares a file with the count for n without holding either in memory:
// "" when equal, else where they part. With prefix set, the file may also
// end anywhere before the end of the count.
inline std::string compare_file(const std::string& path, std::int32_t n, bool prefix = false) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "cannot open " + path;
    count_reader want(n);
    std::string got(1 << 20, '\0'), expected(1 << 20, '\0');
    std::uint64_t offset = 0;
    for (;;) {
        f.read(got.data(), static_cast<std::streamsize>(got.size()));
        auto k = static_cast<std::size_t>(f.gcount());
        if (k == 0) break;
        std::size_t e = want.read(expected.data(), k);
        std::size_t i = 0;
        while (i < e && got[i] == expected[i]) ++i;
        if (i < e) return "the files part at byte " + std::to_string(offset + i);
        if (e < k) return "the file goes on after byte " + std::to_string(offset + e);
        offset += k;
    }
    if (!prefix && !want.at_end()) return "the file ends early, at byte " + std::to_string(offset);
    return "";
}

}  // namespace oracle
