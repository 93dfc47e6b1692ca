// SPDX-License-Identifier: MIT
// The count file writer: the file's bytes, the progress bar it draws, how it
// meets a failing write, and the room it reserves.
#include "tests/unit/toolkit_fixture.h"  // first: it keeps POSIX pause() out of the way of my.h

#include "tests/unit/count_fixture.h"

namespace {

using oracle::kGrunt;
using oracle::kHeader;
const std::string& kEnd = oracle::kEol;

std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// ---- The file's bytes ----------------------------------------------------

TEST(CountFile, SmallCountsByteForByte) {
    const std::string g26 = repeat(kGrunt, 26);
    const std::string upto25 = [] {
        std::string s;
        for (int j = 1; j <= 25; ++j) s += std::to_string(j) + kEnd + repeat(kGrunt, j) + kEnd;
        return s;
    }();
    struct {
        std::int16_t n;
        std::string bytes;
    } cases[] = {
        {1, "File was created by ~Gub's Count~\r\n1\r\n\x83\x9B \r\n"},
        {3,
         "File was created by ~Gub's Count~\r\n1\r\n\x83\x9B \r\n2\r\n\x83\x9B \x83\x9B \r\n"
         "3\r\n\x83\x9B \x83\x9B \x83\x9B \r\n"},
        {26, kHeader + upto25 + "26\r\n" + g26 + kEnd},
        {27, kHeader + upto25 + "26\r\n" + g26 + kEnd + "27\r\n" + g26 + kEnd + kGrunt + kEnd},
        {0, kHeader},
        {-32768, kHeader},
    };
    scratch_dir dir;
    test_backend b;
    run_to_end(b, [&] {
        progress_window w;
        for (auto& c : cases) {
            SCOPED_TRACE(c.n);
            std::string path = dir.file("n" + std::to_string(c.n) + ".txt");
            count_stream s;
            EXPECT_EQ(s.open(path.c_str()), 0);
            EXPECT_EQ(w.write(s, c.n).status, 0);
            EXPECT_EQ(s.close(), 0);
            EXPECT_EQ(read_file(path), c.bytes);
            EXPECT_EQ(count_file_size(c.n), c.bytes.size());
        }
        return 0;
    });
    EXPECT_EQ(cases[0].bytes.size(), 43u);
    EXPECT_EQ(cases[1].bytes.size(), 68u);
    EXPECT_EQ(cases[4].bytes.size(), 35u);
}

TEST(CountFile, GroupSizesFollowTheFormula) {
    // The writer's closed form of the file size (what it reserves) against
    // the oracle, across the steps in the number of digits and of lines.
    for (std::int16_t n : {-1, 0, 1, 9, 10, 26, 27, 52, 53, 99, 100, 999, 1000, 9999, 10000, 32767})
        EXPECT_EQ(count_file_size(n), oracle::count_size(n)) << "N = " << n;

    // Every group of a real file for N = 1000, found by its number line.
    scratch_dir dir;
    std::string path = dir.file("groups.txt");
    test_backend b;
    run_to_end(b, [&] {
        progress_window w;
        count_stream s;
        EXPECT_EQ(s.open(path.c_str()), 0);
        EXPECT_EQ(w.write(s, 1000).status, 0);
        EXPECT_EQ(s.close(), 0);
        return 0;
    });
    std::string f = read_file(path);
    ASSERT_EQ(f.compare(0, kHeader.size(), kHeader), 0);
    std::vector<std::int64_t> sizes{0};  // [j]: the bytes of group j
    std::size_t at = kHeader.size();
    for (std::int64_t j = 1; j <= 1000; ++j) {
        std::string head = std::to_string(j) + kEnd;
        ASSERT_EQ(f.compare(at, head.size(), head), 0) << "group " << j << " starts at " << at;
        std::size_t next = f.find(kEnd + std::to_string(j + 1) + kEnd, at + head.size());
        std::size_t end = next == std::string::npos ? f.size() : next + kEnd.size();
        sizes.push_back(static_cast<std::int64_t>(end - at));
        EXPECT_EQ(sizes.back(), static_cast<std::int64_t>(oracle::group_size(j))) << "group " << j;
        at = end;
    }
    EXPECT_EQ(at, f.size());

    // Group j: its number line, j grunts on lines of 26, a line end; the
    // sizes where the digits and the grunt lines grow.
    struct {
        std::int64_t j, bytes;
    } table[] = {
        {1, 8},    {9, 32},   {10, 36},   {26, 84},    {27, 89},     {52, 164},
        {53, 169}, {99, 309}, {100, 313}, {999, 3080}, {1000, 3084},
    };
    for (auto& t : table) EXPECT_EQ(sizes[static_cast<std::size_t>(t.j)], t.bytes) << "j = " << t.j;
}

// A backend that notes, when each block of the bar appears, how much of the
// file the system has been handed by then.
class watching_backend : public test_backend {
public:
    std::string path;
    std::vector<std::int64_t> on_disk;  // [k]: file size when block k + 1 appeared
    void changed(con_page page, const con_cursor&) override {
        if (path.empty()) return;
        int k = blocks_on_page(page.data());
        while (static_cast<int>(on_disk.size()) < k) on_disk.push_back(size_of(path));
    }
};

TEST(CountFile, MidSizeFileExactWithTheBarFollowingTheData) {
    const std::int16_t n = 10000;
    scratch_dir dir;
    watching_backend b;
    b.path = dir.file("mid.txt");
    bar_result r;
    run_to_end(b, [&] {
        progress_window w;
        count_stream s;
        EXPECT_EQ(s.open(b.path.c_str()), 0);
        r = w.write(s, n);
        EXPECT_EQ(s.close(), 0);
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.blocks, 42);

    // Byte offset just after grunt g of the run.
    auto after_grunt = [](std::int64_t g) {
        std::int64_t off = static_cast<std::int64_t>(kHeader.size());
        for (std::int64_t j = 1;; off += static_cast<std::int64_t>(oracle::group_size(j)), g -= j, ++j)
            if (g <= j)
                return off + static_cast<std::int64_t>(std::to_string(j).size()) + 2 + 3 * g +
                       2 * ((g - 1) / 26);
    };
    // Block k stands for grunt k * q; it shows while the bytes around that
    // grunt go out, neither long before nor long after.
    const std::int64_t q = summ_of(n) / 42;
    const std::int64_t slack = 2 * static_cast<std::int64_t>(count_stream::batch_size);
    ASSERT_EQ(b.on_disk.size(), 42u);
    for (int k = 1; k <= 42; ++k) {
        std::int64_t due = after_grunt(k * q);
        EXPECT_GE(b.on_disk[k - 1], due - slack) << "block " << k << " late";
        EXPECT_LE(b.on_disk[k - 1], due + slack) << "block " << k << " early";
    }

    ASSERT_EQ(size_of(b.path), static_cast<std::int64_t>(oracle::count_size(n)));
    oracle::count_reader ref(n);
    int fd = ::open(b.path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::vector<char> got(1 << 20), want(1 << 20);
    std::int64_t off = 0;
    ssize_t k;
    while ((k = ::read(fd, got.data(), got.size())) > 0) {
        ASSERT_EQ(ref.read(want.data(), static_cast<std::size_t>(k)), static_cast<std::size_t>(k));
        ASSERT_EQ(std::memcmp(got.data(), want.data(), static_cast<std::size_t>(k)), 0)
            << "in the MiB at " << off;
        off += k;
    }
    ::close(fd);
}

TEST(CountFile, LargestCountWritesEveryGroupAndEnds) {
    pipe_reader reader(32767);
    auto [r, closed] = write_into(reader, 32767);
    reader.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(reader.total, 1652109896);
    EXPECT_EQ(count_file_size(32767), 1652109896u);
    EXPECT_EQ(reader.first_diff, -1);
    EXPECT_EQ(r.blocks, 42);
    EXPECT_EQ(r.sch, 536854528 % (536854528 / 42));
}

// ---- The progress bar ----------------------------------------------------

TEST(ProgressBar, BlocksPerCount) {
    struct {
        std::int16_t n;
        int blocks;
        // clang-format off
    } table[] = {
        {1, 1},   {2, 3},   {3, 6},   {4, 10},  {5, 15},  {6, 21},      {7, 28}, {8, 36},
        {9, 42},  {12, 42}, {18, 42}, {27, 42}, {100, 42}, {-32768, 0}, {0, 0},
    };
    // clang-format on
    test_backend b;
    run_to_end(b, [&] {
        for (auto& t : table) {
            SCOPED_TRACE(t.n);
            progress_window w;
            count_stream s;
            EXPECT_EQ(s.open("/dev/null"), 0);
            bar_result r = w.write(s, t.n);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.blocks, t.blocks);
            EXPECT_TRUE(r.clean) << "the bar strayed outside its row";
            // A full bar ends in the last inner cell and leaves the cursor on
            // the frame row, where no further block may land.
            if (t.blocks == 42) {
                EXPECT_EQ(con_snap().ch(58, 10), 0xB2);
                EXPECT_EQ(r.x, 17);
                EXPECT_EQ(r.y, 11);
            } else {
                EXPECT_EQ(r.x, 17 + t.blocks);
                EXPECT_EQ(r.y, 10);
            }
        }
        return 0;
    });
}

TEST(ProgressBar, WhatSchHoldsBeforeARunDoesNotMatter) {
    // Whatever an earlier run left in sch, a run starts on an empty bar and
    // counts its block points from its own first grunt. N = 9 (q = 1) goes
    // on to draw nothing at all if it starts from sch = 10, which N = 100
    // leaves; N = 100 (q = 120) would draw its blocks early from 119.
    struct {
        std::int16_t n;
        std::int32_t sch_before;
        int blocks;
        std::int32_t sch_after;
    } table[] = {
        {9, 10, 42, 0},     {9, -5, 42, 0},    {9, INT32_MAX, 42, 0},
        {100, 119, 42, 10}, {100, 10, 42, 10}, {5, 7, 15, 0},
    };
    test_backend b;
    run_to_end(b, [&] {
        progress_window w;
        for (auto& t : table) {
            SCOPED_TRACE(testing::Message() << "N = " << t.n << ", sch before " << t.sch_before);
            w.proc.off();
            w.show();
            count_stream s;
            EXPECT_EQ(s.open("/dev/null"), 0);
            bar_result r = w.write(s, t.n, t.sch_before);
            EXPECT_EQ(r.blocks, t.blocks);
            EXPECT_EQ(r.sch, t.sch_after);
        }
        return 0;
    });
}

// ---- Failures ------------------------------------------------------------

TEST(CountFile, WriteFailureIsReported) {
    files_on_disk disk;
    test_backend b;
    run_to_end(b, [&] {
        // A small count: the failure shows when the writer hands its bytes over.
        {
            progress_window w;
            count_stream s;
            EXPECT_EQ(s.open("/dev/full"), 0);
            EXPECT_EQ(w.write(s, 3).status, 1);
            EXPECT_TRUE(s.failed());
            EXPECT_EQ(s.write("x", 1), 1);
            EXPECT_EQ(s.close(), 1);
        }
        // A large one stops at the first failed write, long before the end:
        // the bar stays short of full.
        {
            progress_window w;
            count_stream s;
            EXPECT_EQ(s.open("/dev/full"), 0);
            bar_result r = w.write(s, 2000);
            EXPECT_EQ(r.status, 1);
            EXPECT_LT(r.blocks, 42);
            EXPECT_EQ(s.close(), 1);
        }
        return 0;
    });
    // Bytes still buffered at the close: the close reports their loss.
    count_stream s;
    ASSERT_EQ(s.open("/dev/full"), 0);
    EXPECT_EQ(s.write("x", 1), 0);
    EXPECT_EQ(s.close(), 1);
    EXPECT_EQ(s.close(), 0);  // already closed

    // Every write taken, and the error known only at the close (a full quota,
    // a network file system): the close reports it.
    struct late_failing_file final : con_file {
        bool write(std::span<const con_piece>, std::size_t) override { return true; }
        bool close() override { return false; }
    };
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, count_stream::batch_size}) {
        SCOPED_TRACE(std::to_string(n) + " bytes written");
        ASSERT_EQ(s.attach(con_file_ptr(new late_failing_file)), 0);
        std::string bytes(n, 'x');
        EXPECT_EQ(s.write(bytes.data(), n), 0);
        EXPECT_EQ(s.flush(), 0);
        EXPECT_EQ(s.close(), 1);
    }
}

// Bytes the file system has set aside for the file, in 512-byte units as stat
// counts them.
std::int64_t allocated(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

// However a count ends, the file holds exactly the bytes handed to the system,
// a start of the count, and no reserved blocks past them (on file systems
// that take a reservation; elsewhere the same holds trivially).
TEST(CountFile, NoReservedBlocksOutliveTheCount) {
    files_on_disk disk;
    constexpr std::int16_t n = 10000;  // 150 MB reserved
    constexpr std::size_t part = 3u << 20;
    enum class end { whole, close_early, signal_handler, size_limit };
    const struct {
        const char* label;
        end how;
    } cases[] = {
        {"the whole count, then the close", end::whole},
        {"a part, then the close", end::close_early},
        {"a part, then what the handler of a fatal signal calls", end::signal_handler},
        {"the writer stopped by the file size limit", end::size_limit},
    };
    scratch_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = dir.file("reserved.txt");
        count_stream s;
        ASSERT_EQ(s.open(path.c_str()), 0);
        bool reserved = false;
        std::uint64_t handed = 0;
        if (c.how == end::whole || c.how == end::size_limit) {
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            void (*old)(int) = signal(SIGXFSZ, SIG_IGN);
            if (c.how == end::size_limit) {
                rlimit small = saved;
                small.rlim_cur = part;
                setrlimit(RLIMIT_FSIZE, &small);
            }
            test_backend b;
            int status = -1;
            con_test_run(b, [&] {
                progress_window w;
                status = w.write(s, n).status;
                return 0;
            });
            setrlimit(RLIMIT_FSIZE, &saved);
            signal(SIGXFSZ, old);
            EXPECT_EQ(status, c.how == end::size_limit ? 1 : 0);
            handed = c.how == end::size_limit ? part : count_file_size(n);
        } else {
            reserved = s.reserve(count_file_size(n));
            oracle::count_reader ref(n);
            std::vector<char> bytes(part);
            ASSERT_EQ(ref.read(bytes.data(), part), part);
            ASSERT_EQ(s.write_kept(bytes.data(), part), 0);
            ASSERT_EQ(s.flush(), 0);
            handed = part;
            if (reserved) {
                EXPECT_GT(allocated(path), 100 << 20) << "the reservation is not there to give back";
            }
            if (c.how == end::signal_handler) posix_file::give_back_reserved();
        }
        // A fatal signal or a failed write ends the program with no close to come.
        if (c.how == end::signal_handler || c.how == end::size_limit) {
            EXPECT_EQ(size_of(path), static_cast<std::int64_t>(handed));
            EXPECT_LE(allocated(path), static_cast<std::int64_t>(handed) + (64 << 10)) << "before the close";
        }
        EXPECT_EQ(s.close(), c.how == end::size_limit ? 1 : 0);
        EXPECT_EQ(size_of(path), static_cast<std::int64_t>(handed));
        // The written bytes' own blocks, with room for the file's extent tree.
        EXPECT_LE(allocated(path), static_cast<std::int64_t>(handed) + (64 << 10));
        EXPECT_EQ(oracle::compare_file(path, n, c.how != end::whole), "");
        std::printf("[ measure  ] %s: %lld bytes, %lld allocated%s\n", c.label,
                    static_cast<long long>(size_of(path)), static_cast<long long>(allocated(path)),
                    reserved ? ", had been reserved" : "");
        unlink(path.c_str());
    }
}

}  // namespace
