// SPDX-License-Identifier: MIT
// The count stream's Windows side: names opened under their UTF-16 form,
// the bytes as on every other system, write failures reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/cp866.h"
#include "console/testing/test_backend.h"
#include "console/windows/windows_file.h"
#include "include/window.h"
#include "program/count_file.h"
#include "tests/unit/windows/fresh_dir.h"

namespace {

class CountFileWindows : public in_fresh_dir {
protected:
    void SetUp() override {
        con_reset();
        in_fresh_dir::SetUp();
    }
    // The one entry of the folder (besides . and ..), or "" when there is not
    // exactly one.
    std::wstring only_entry() const {
        WIN32_FIND_DATAW f;
        std::wstring name;
        int n = 0;
        HANDLE h = FindFirstFileW((dir_ + L"\\*").c_str(), &f);
        if (h == INVALID_HANDLE_VALUE) return name;
        do {
            std::wstring e = f.cFileName;
            if (e == L"." || e == L"..") continue;
            name = e;
            ++n;
        } while (FindNextFileW(h, &f));
        FindClose(h);
        return n == 1 ? name : L"";
    }
    static std::string bytes_of(const std::wstring& name) {
        std::string s;
        FILE* f = _wfopen(name.c_str(), L"rb");
        if (!f) return s;
        char buf[65536];
        for (std::size_t r; (r = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, r);
        std::fclose(f);
        return s;
    }

    win proc{" Процесс "_866, 16, 9, 59, 11, 15, 4, 1};
    test_backend files_;  // in front of the console: the system's own files
    con_in_front in_{files_};
};

// The count file for n, built plainly: header, then each number and its
// grunts, 26 to a line, CR LF after every line.
std::string count_bytes(int n) {
    std::string s = "File was created by ~Gub's Count~\r\n";
    for (int j = 1; j <= n; ++j) {
        s += std::to_string(j) + "\r\n";
        for (int m = 0; m < j; ++m) {
            if (m > 0 && m % 26 == 0) s += "\r\n";
            s += "\x83\x9B ";
        }
        s += "\r\n";
    }
    return s;
}

std::int32_t summ_of(int n) { return static_cast<std::int32_t>(n) * (n + 1) / 2; }

TEST_F(CountFileWindows, NamesOnDiskAndBytesAsOnEverySystem) {
    struct name_case {
        const char* what;
        const char* typed;    // code page 866, as the name field holds it
        const wchar_t* disk;  // the name Explorer shows
        int n;
    };
    const name_case cases[] = {
        {"ASCII", "five.txt", L"five.txt", 5},
        {"Cyrillic", "Счёт №1 ГЫ"_866, L"Счёт №1 ГЫ", 2},
        // 6 MB: several batches, the later ones put together from copied
        // pieces and the long runs of grunt lines the writer keeps (groups
        // past 1352 grunts).
        {"several batches", "big.txt", L"big.txt", 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            count_stream s;
            ASSERT_EQ(s.open(c.typed), 0);
            proc.on();
            proc.setxy(0, 0);
            count_bar bar{proc, summ_of(c.n), 42};
            EXPECT_EQ(write_count(s, static_cast<std::int16_t>(c.n), bar), 0);
            EXPECT_EQ(s.close(), 0);
        }
        EXPECT_EQ(only_entry(), c.disk);
        std::string got = bytes_of(c.disk), want = count_bytes(c.n);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "the file's bytes differ";
        DeleteFileW(c.disk);
    }
}

TEST_F(CountFileWindows, TruncatesAnOldFile) {
    FILE* f = _wfopen(L"old.txt", L"wb");
    ASSERT_NE(f, nullptr);
    std::string junk(5000, 'x');
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
    count_stream s;
    ASSERT_EQ(s.open("old.txt"), 0);
    count_bar bar{proc, summ_of(3), 42};
    EXPECT_EQ(write_count(s, 3, bar), 0);
    EXPECT_EQ(s.close(), 0);
    EXPECT_EQ(bytes_of(L"old.txt"), count_bytes(3));
}

TEST_F(CountFileWindows, NamesTheSystemRefusesAreCreateErrors) {
    CreateDirectoryW(L"dir", nullptr);
    // Refused by the system, or (a control character) by the stream itself.
    for (const char* name : {"", "a?b", "dir", "no\\such\\x", "tab\there"}) {
        count_stream s;
        EXPECT_EQ(s.open(name), 1) << '"' << name << '"';
        EXPECT_FALSE(s.is_open());
    }
}

TEST_F(CountFileWindows, AFailedWriteIsReported) {
    // A descriptor the file cannot be written through: every write fails, as
    // on a full disk.
    FILE* f = _wfopen(L"ro.txt", L"wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    for (int n : {3, 1300}) {  // failing at the last flush, and at a full batch
        SCOPED_TRACE(n);
        int fd = _wopen(L"ro.txt", _O_RDONLY | _O_BINARY);
        ASSERT_GE(fd, 0);
        count_stream s;
        ASSERT_EQ(s.attach(windows_file::adopt(fd)), 0);
        count_bar bar{proc, summ_of(n), 42};
        EXPECT_EQ(write_count(s, static_cast<std::int16_t>(n), bar), 1);
        EXPECT_TRUE(s.failed());
        EXPECT_EQ(s.close(), 1);
    }
}

}  // namespace
