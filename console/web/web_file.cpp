// SPDX-License-Identifier: MIT
// The count file in a web browser: a file of the page's origin-private file
// system, written through a sync access handle, which only the Worker the
// program runs in may hold (web_lib.js). A sync access handle has no
// reservation that leaves the length alone: the file announced is given its
// whole size at once where that pays, and cut back to the bytes written when
// the writing stops short (a failure, the close, the program's end).
#include <cstdint>
#include <span>
#include <string>

#include "console/file.h"
#include "console/web/web_imports.h"

namespace {

class opfs_file final : public con_file {
public:
    explicit opfs_file(int id) : id_(id) {}
    ~opfs_file() override { close(); }

    // The stream hands over whole batches of 1 MiB: one write each.
    bool write(std::span<const con_piece> pieces, std::size_t total) override {
        if (id_ == 0) return false;
        static_assert(sizeof(con_piece) == 2 * sizeof(std::uint32_t), "web_file_write reads 32-bit pairs");
        return web_file_write(id_, pieces.data(), static_cast<int>(pieces.size()), total) != 0;
    }

    // Sizes in bytes stay below 2^53: exact as doubles.
    bool reserve(std::uint64_t from, std::uint64_t size) override {
        return id_ != 0 && web_file_reserve(id_, static_cast<double>(from), static_cast<double>(size)) != 0;
    }

    void release() override {
        if (id_ != 0) web_file_release(id_);
    }

    bool close() override {
        if (id_ == 0) return true;
        int id = id_;
        id_ = 0;
        return web_file_close(id) != 0;
    }

private:
    int id_;
};

}  // namespace

// The name is checked in web_file_open, which tells the page why it was refused.
con_file_ptr con_platform_open_file(const std::string& path) {
    int id = web_file_open(path.c_str());
    if (id == 0) return {};
    return con_file_ptr(new opfs_file(id));
}
