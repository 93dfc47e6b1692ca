// SPDX-License-Identifier: MIT
// A fresh directory of a test's own, removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace support {

class temp_dir {
public:
    // Under base, or under $TMPDIR (else /tmp) when base is empty; the name
    // starts with prefix. ok() tells whether it could be made.
    explicit temp_dir(const std::string& prefix = "gub", const std::string& base = "") {
        std::string where = base;
        if (where.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            where = tmp && *tmp ? tmp : "/tmp";
        }
#ifdef _WIN32
        // No mkdtemp here: random names until one is new.
        where = base.empty() ? std::filesystem::temp_directory_path().string() : base;
        std::random_device rd;
        for (int i = 0; i < 100 && path_.empty(); ++i) {
            std::string t = where + "/" + prefix + "-" + std::to_string(rd());
            std::error_code ec;
            if (std::filesystem::create_directory(t, ec)) path_ = t;
        }
#else
        std::string t = where + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(t.data())) path_ = t;
#endif
    }
    ~temp_dir() {
        if (path_.empty()) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        // A test may have taken permissions away: give them back first.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // The names in the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path_, ec)) {
            // UTF-8 on every system (on Windows string() gives the ANSI code page).
            std::u8string u = e.path().filename().u8string();
            out.emplace_back(u.begin(), u.end());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string path_;
};

}  // namespace support
