// FileCopy on Windows, where a file's identity is not its st_ino (always 0
// there): an existing other file is overwritten, the source itself under
// another spelling is refused and left whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "include/my.h"

namespace {

class FileCopyWin : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t tmp[MAX_PATH], dir[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, tmp), 0u);
        ASSERT_NE(GetTempFileNameW(tmp, L"gfc", 0, dir), 0u);
        DeleteFileW(dir);
        ASSERT_TRUE(CreateDirectoryW(dir, nullptr));
        dir_ = dir;
        GetCurrentDirectoryW(MAX_PATH, old_);
        ASSERT_TRUE(SetCurrentDirectoryW(dir));
    }
    void TearDown() override {
        SetCurrentDirectoryW(old_);
        for (const wchar_t* f : {L"\\src.txt", L"\\dst.txt"}) DeleteFileW((dir_ + f).c_str());
        RemoveDirectoryW(dir_.c_str());
    }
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
    std::wstring dir_;
    wchar_t old_[MAX_PATH] = {};
};

TEST_F(FileCopyWin, OverwritesAnotherFileRefusesTheSourceItself) {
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
