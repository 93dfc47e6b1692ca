// A fresh folder of the test's own, made the working directory while the
// test runs and removed with the files in it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

class in_fresh_dir : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t tmp[MAX_PATH], dir[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, tmp), 0u);
        ASSERT_NE(GetTempFileNameW(tmp, L"gub", 0, dir), 0u);
        DeleteFileW(dir);
        ASSERT_TRUE(CreateDirectoryW(dir, nullptr));
        dir_ = dir;
        GetCurrentDirectoryW(MAX_PATH, old_);
        ASSERT_TRUE(SetCurrentDirectoryW(dir));
    }
    void TearDown() override {
        SetCurrentDirectoryW(old_);
        WIN32_FIND_DATAW f;
        HANDLE h = FindFirstFileW((dir_ + L"\\*").c_str(), &f);
        if (h != INVALID_HANDLE_VALUE) {
            do DeleteFileW((dir_ + L"\\" + f.cFileName).c_str());
            while (FindNextFileW(h, &f));
            FindClose(h);
        }
        RemoveDirectoryW(dir_.c_str());
    }

    std::wstring dir_;
    wchar_t old_[MAX_PATH] = {};
};
