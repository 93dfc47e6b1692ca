// SPDX-License-Identifier: MIT
// Times the count file writer against the limits of writing as many bytes
// into the same folder: a ready buffer handed to write(2) in the writer's
// batch size (the plain limit), and the same after reserving the file's
// blocks as the writer does (the reserved limit). The writer with its
// reservation switched off stands for the writer as it was. With --table,
// dd and a naive writer (one stream call per grunt, number and line end) are
// timed too, for scale. Counts of 10000 and 32767; the targets are judged for
// 32767.
//
//   count_bench [folder] [--table]     (default: the current folder)
//   count_bench --writer-once folder   one timed writer run of N = 32767
//                                      (for the browser's benchmark)
//
// Every timed write runs in a child process of its own, into a fresh file,
// the contenders in a rotating order, after an untimed warm-up round. The
// memory figure is the writing process's own peak (VmHWM).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp866.h"
#include "console/term/posix_file.h"
#include "include/window.h"
#include "program/count_file.h"
#include "tests/support/count_oracle.h"

namespace {

constexpr int kRounds = 7;                // timed, after the warm-up round
constexpr double kPlainTarget = 0.75;     // where the writer reserves
constexpr double kReservedTarget = 1.05;  // everywhere
constexpr double kTodayTarget = 1.03;     // where it does not: today's writer, give or take noise
constexpr long kTargetHwmKib = 16 * 1024;
constexpr std::uint64_t kLargeNeedsBytes = 4000000000ull;
constexpr std::size_t kTouchBytes = std::size_t{2} << 30;

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// The machines this runs on hand memory they have not used for a while back to
// their host; the first write of 1.6 GB into the page cache after that has to
// get it back page by page and takes 3 to 5 times as long. Touching 2 GB
// (then letting it go) before each timed write brings the memory back first,
// untimed, so that each contender meets the same machine. In huge pages where
// the system has them: in 4 KiB pages the touch alone takes seconds here.
void touch_memory() {
    void* p = mmap(nullptr, kTouchBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    madvise(p, kTouchBytes, MADV_HUGEPAGE);
    auto* b = static_cast<volatile char*>(p);
    for (std::size_t i = 0; i < kTouchBytes; i += 4096) b[i] = 1;
    munmap(p, kTouchBytes);
}

// The peak resident memory of this process, in KiB; -1 when unknown.
long own_peak_kib() {
    std::ifstream f("/proc/self/status");
    std::string key;
    long value;
    while (f >> key) {
        if (key == "VmHWM:" && f >> value) return value;
        f.ignore(1 << 10, '\n');
    }
    return -1;
}

// ---- The contenders: each writes `bytes` (the count file for n) to path ----

struct job {
    const std::string& path;
    std::int16_t n;
    std::uint64_t bytes;
    const std::vector<char>& buf;
};

// The writer as the program runs it: the progress window shown, the file
// created, written and closed.
bool run_writer(const job& j, bool reserving) {
    con_reset();
    win proc(" Процесс "_866, 16, 9, 59, 11, 15, 4, 1);
    proc.on();
    proc.setxy(0, 0);
    count_bar bar{proc, static_cast<std::int32_t>(j.n) * (j.n + 1) / 2, 42};
    count_stream s;
    posix_file::options how;
    how.reserving = reserving;
    if (s.attach(posix_file::open(j.path, how))) return false;
    int failed = write_count(s, j.n, bar);
    failed |= s.close();
    struct stat st;
    return !failed && stat(j.path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == j.bytes;
}

// The ready buffer in writes of the writer's batch size, after the writer's
// reservation or without it.
bool run_ready(const job& j, bool reserve) {
    int fd = ::open(j.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // Where the file system refuses, this is the plain loop again.
    if (reserve && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(j.bytes)) != 0) {
    }
    bool ok = true;
    for (std::uint64_t left = j.bytes; left > 0 && ok;) {
        std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(left, j.buf.size()));
        ssize_t w = ::write(fd, j.buf.data(), k);
        ok = w > 0;
        if (ok) left -= static_cast<std::uint64_t>(w);
    }
    return (::close(fd) == 0) && ok;
}

bool run_dd(const job& j) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        std::string of = "of=" + j.path, count = "count=" + std::to_string(j.bytes);
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        execlp("dd", "dd", "if=/dev/zero", of.c_str(), "bs=1M", count.c_str(), "iflag=count_bytes",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0) {
    }
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// One stream call per grunt, per number and per line end, through stdio's buffer.
bool run_naive(const job& j) {
    std::FILE* f = std::fopen(j.path.c_str(), "wb");
    if (!f) return false;
    const char* grunt = "ГЫ "_866;
    std::fputs("File was created by ~Gub's Count~\r\n", f);
    for (int g = 1; g <= j.n; ++g) {
        std::fprintf(f, "%d", g);
        std::fputs("\r\n", f);
        for (int m = 1, z = 0; m <= g; ++m, ++z) {
            if (z == 26) {
                std::fputs("\r\n", f);
                z = 0;
            }
            std::fputs(grunt, f);
        }
        std::fputs("\r\n", f);
    }
    return std::fclose(f) == 0;
}

enum contender { writer, writer_today, plain, reserved, dd, naive, kContenders };
const char* const kNames[] = {
    "writer", "writer, no reservation",  "plain limit (write loop)", "reserved limit (same loop)",
    "dd",     "naive (a call per grunt)"};

bool run(contender c, const job& j) {
    switch (c) {
    case writer: return run_writer(j, true);
    case writer_today: return run_writer(j, false);
    case plain: return run_ready(j, false);
    case reserved: return run_ready(j, true);
    case dd: return run_dd(j);
    case naive: return run_naive(j);
    default: return false;
    }
}

struct result {
    double seconds = -1;
    long peak_kib = -1;
};

// Runs one contender in a child process (so that its peak memory is its own)
// into a fresh file; the file is removed after, untimed.
result timed(contender c, const job& j) {
    touch_memory();
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        ::close(fds[0]);
        auto t0 = clock_type::now();
        result r;
        if (run(c, j)) r.seconds = seconds_since(t0);
        r.peak_kib = own_peak_kib();
        ssize_t w = ::write(fds[1], &r, sizeof r);
        _exit(w == sizeof r ? 0 : 1);
    }
    ::close(fds[1]);
    result r;
    if (::read(fds[0], &r, sizeof r) != sizeof r) r = {};
    ::close(fds[0]);
    int st;
    while (waitpid(pid, &st, 0) < 0) {
    }
    unlink(j.path.c_str());
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

const char* fs_name(const std::string& folder) {
    struct statfs fs;
    if (statfs(folder.c_str(), &fs) != 0) return "unknown";
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53: return "ext4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x01021994: return "tmpfs";
    default: return "other";
    }
}

// Whether the writer reserves in this folder: a small probe file.
bool writer_reserves(const std::string& folder) {
    std::string probe = folder + "/count_bench_probe.txt";
    count_stream s;
    if (s.attach(posix_file::open(probe))) return false;
    bool r = s.reserve(1 << 20);
    s.close();
    unlink(probe.c_str());
    return r;
}

struct figures {
    double min = 0, med = 0;
};

bool run_case(const std::string& folder, std::int16_t n, bool table, bool judge, bool& targets_met) {
    std::uint64_t bytes = oracle::count_size(n);
    std::vector<char> buf(count_stream::batch_size, 'x');
    std::vector<contender> who = {writer, writer_today, plain, reserved};
    if (table) who.insert(who.end(), {dd, naive});
    std::printf("N = %d: %llu bytes\n", n, static_cast<unsigned long long>(bytes));
    std::vector<std::vector<double>> secs(kContenders);
    long writer_peak = 0;
    int file_no = 0;
    for (int round = 0; round <= kRounds; ++round) {
        std::printf(round == 0 ? "  warm-up:" : "  round %d:", round);
        for (std::size_t k = 0; k < who.size(); ++k) {
            contender c = who[(k + static_cast<std::size_t>(round)) % who.size()];
            std::string path = folder + "/count_bench_" + std::to_string(++file_no) + ".txt";
            result r = timed(c, {path, n, bytes, buf});
            if (r.seconds < 0) {
                std::printf("\n  %s: writing into %s failed\n", kNames[c], folder.c_str());
                return false;
            }
            std::printf(" %s %.3f s", c == writer ? "writer" : kNames[c], r.seconds);
            std::fflush(stdout);
            if (round == 0) continue;
            secs[c].push_back(r.seconds);
            if (c == writer) writer_peak = std::max(writer_peak, r.peak_kib);
        }
        std::printf("\n");
    }
    figures f[kContenders];
    for (contender c : who) {
        f[c] = {*std::min_element(secs[c].begin(), secs[c].end()), median(secs[c])};
        std::printf("  %-28s min %.3f s  median %.3f s  (%.0f MB/s)\n", kNames[c], f[c].min, f[c].med,
                    bytes / f[c].med / 1e6);
    }
    // Judged on the median of the rounds' own ratios: the two of a round meet
    // the same state of a shared machine, which drifts from round to round.
    auto ratio = [&](contender c, const char* what, double target, bool judged) {
        std::vector<double> per_round;
        for (std::size_t r = 0; r < secs[c].size(); ++r) per_round.push_back(secs[writer][r] / secs[c][r]);
        double rmin = f[writer].min / f[c].min, rmed = median(per_round);
        std::printf("  writer / %-26s %.3f (of the minima)  %.3f (median of the rounds)", what, rmin, rmed);
        if (judged) {
            bool met = rmed <= target;
            std::printf("  target %.2f: %s", target, met ? "met" : "MISSED");
            if (!met) targets_met = false;
        }
        std::printf("\n");
    };
    bool reserves = writer_reserves(folder);
    ratio(plain, "plain limit", kPlainTarget, judge && reserves);
    ratio(reserved, "reserved limit", kReservedTarget, judge);
    ratio(writer_today, "writer, no reservation", kTodayTarget, judge && !reserves);
    if (table) ratio(dd, "dd", 0, false);
    std::printf("  without the reservation / plain limit: %.3f (min)  %.3f (median)\n",
                f[writer_today].min / f[plain].min, f[writer_today].med / f[plain].med);
    std::printf("  writer's own peak memory (VmHWM): %.1f MiB (target under %ld MiB: %s)\n",
                writer_peak / 1024.0, kTargetHwmKib / 1024, writer_peak < kTargetHwmKib ? "met" : "MISSED");
    if (writer_peak >= kTargetHwmKib) targets_met = false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--writer-once") == 0) {
        const std::int16_t n = 32767;
        std::uint64_t bytes = oracle::count_size(n);
        std::vector<char> buf(count_stream::batch_size, 'x');
        std::string path = std::string(argv[2]) + "/count_bench_writer.txt";
        job j{path, n, bytes, buf};
        result r = timed(writer, j);
        if (r.seconds < 0) return 1;
        std::printf("%.3f\n", r.seconds);
        return 0;
    }
    std::string folder = ".";
    bool table = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--table") == 0) table = true;
        else folder = argv[i];
    }
    std::printf("folder %s: %s, the writer %s there\n", folder.c_str(), fs_name(folder),
                writer_reserves(folder) ? "reserves the file's blocks" : "does not reserve");
    bool met = true;
    bool ok = run_case(folder, 10000, table, false, met);

    struct statvfs fs;
    std::uint64_t free_bytes =
        statvfs(folder.c_str(), &fs) == 0 ? static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize : 0;
    if (free_bytes < kLargeNeedsBytes) {
        std::printf("N = 32767: skipped, %.2f GB free in %s (4 GB needed)\n", free_bytes / 1e9,
                    folder.c_str());
    } else {
        ok = run_case(folder, 32767, table, true, met) && ok;
        std::printf("targets for N = 32767: %s\n", met ? "all met" : "some MISSED");
    }
    return ok ? 0 : 1;
}
