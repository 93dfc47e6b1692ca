// SPDX-License-Identifier: MIT
// The count file in a web browser: a file of the page's origin-private file
// system, written through a sync access handle, which only the Worker the
// program runs in may hold (web_lib.js).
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

    // Nothing is set aside; the page is told the size the file will have
    // when whole.
    bool reserve(std::uint64_t from, std::uint64_t size) override {
        if (id_ != 0) web_file_expected(id_, static_cast<double>(from + size));
        return false;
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

// A name the origin-private file system takes for a file of its own:
// neither path separator, nor one of the names of directories.
bool usable(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

con_file_ptr con_platform_open_file(const std::string& path) {
    if (!usable(path)) return {};
    int id = web_file_open(path.c_str());
    if (id == 0) return {};
    return con_file_ptr(new opfs_file(id));
}
