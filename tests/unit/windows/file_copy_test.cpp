// SPDX-License-Identifier: MIT
// FileCopy on Windows, where a file's identity is not its st_ino (always 0
// there): an existing other file is overwritten, the source itself under
// another spelling is refused and left whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "include/my.h"
#include "tests/unit/windows/fresh_dir.h"

namespace {

class FileCopyWindows : public in_fresh_dir {
protected:
    static void put(const char* name, const std::string& bytes) {
        FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static std::string get(const char* name) {
        std::string s;
        FILE* f = std::fopen(name, "rb");
        if (!f) return s;
        for (int c; (c = std::getc(f)) != EOF;) s += static_cast<char>(c);
        std::fclose(f);
        return s;
    }
};

TEST_F(FileCopyWindows, OverwritesAnotherFileRefusesTheSourceItself) {
    put("src.txt", "source\r\n");
    put("dst.txt", "an older and longer target");
    EXPECT_EQ(FileCopy("src.txt", "dst.txt"), 0);
    EXPECT_EQ(get("dst.txt"), "source\r\n");
    // The same file: names are not case-sensitive here.
    EXPECT_EQ(FileCopy("src.txt", "SRC.TXT"), 1);
    EXPECT_EQ(FileCopy("src.txt", ".\\src.txt"), 1);
    EXPECT_EQ(get("src.txt"), "source\r\n");
}

}  // namespace
