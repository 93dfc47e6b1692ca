// Times the count file writer against a plain write of as many bytes from a
// ready buffer into the same folder, for N = 10000 and N = 32767, and shows
// the peak memory of the whole run.
//
//   count_bench [folder]     (default: the current folder)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp866.h"
#include "count_file.h"
#include "include/window.h"
#include "tests/support/count_oracle.h"

namespace {

constexpr int kRounds = 6;
constexpr double kTargetRatio = 1.15;
constexpr long kTargetRssKib = 16 * 1024;
constexpr std::uint64_t kLargeNeedsBytes = 4000000000ull;

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// The writer as the program runs it: the progress window shown, the file
// created, written and closed. Returns the seconds, or -1 on failure.
double time_writer(const std::string& path, std::int16_t n) {
    con_reset();
    win proc(" Процесс "_866, 16, 9, 59, 11, 15, 4, 1);
    proc.on();
    proc.setxy(0, 0);
    std::int32_t summ = static_cast<std::int32_t>(n) * (n + 1) / 2, sch = 0;
    auto t0 = clock_type::now();
    count_stream s;
    if (s.open(path.c_str())) return -1;
    int failed = write_count(s, n, summ, 42, sch, proc);
    failed |= s.close();
    double t = seconds_since(t0);
    unlink(path.c_str());
    return failed ? -1 : t;
}

// The same number of bytes from a ready buffer, in writes of the writer's
// buffer size.
double time_ready_buffer(const std::string& path, std::int64_t bytes, const std::vector<char>& buf) {
    auto t0 = clock_type::now();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    bool ok = true;
    while (bytes > 0 && ok) {
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(bytes, static_cast<std::int64_t>(buf.size())));
        ssize_t w = ::write(fd, buf.data(), n);
        ok = w > 0;
        if (ok) bytes -= w;
    }
    ok = (::close(fd) == 0) && ok;
    double t = seconds_since(t0);
    unlink(path.c_str());
    return ok ? t : -1;
}

bool run_case(const std::string& folder, std::int16_t n, const std::vector<char>& buf) {
    auto bytes = static_cast<std::int64_t>(oracle::count_size(n));
    std::printf("N = %d: %lld bytes\n", n, static_cast<long long>(bytes));
    std::string path = folder + "/count_bench_" + std::to_string(n) + ".txt";
    double best_writer = 1e300, best_ready = 1e300;
    for (int round = 1; round <= kRounds; ++round) {
        // Each goes first in every other round: the one that follows meets a
        // page cache just freed by the other.
        double ready, writer;
        if (round % 2) {
            ready = time_ready_buffer(path, bytes, buf);
            writer = time_writer(path, n);
        } else {
            writer = time_writer(path, n);
            ready = time_ready_buffer(path, bytes, buf);
        }
        if (ready < 0 || writer < 0) {
            std::printf("  writing into %s failed\n", folder.c_str());
            return false;
        }
        std::printf("  round %d: writer %.3f s (%.0f MB/s), ready buffer %.3f s (%.0f MB/s)\n", round,
                    writer, bytes / writer / 1e6, ready, bytes / ready / 1e6);
        best_writer = std::min(best_writer, writer);
        best_ready = std::min(best_ready, ready);
    }
    double ratio = best_writer / best_ready;
    std::printf("  best: writer %.3f s, ready buffer %.3f s, ratio %.3f (target %.2f: %s)\n", best_writer,
                best_ready, ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ".";
    std::vector<char> buf(count_stream::batch_size, 'x');
    bool ok = run_case(folder, 10000, buf);

    struct statvfs fs;
    std::uint64_t free_bytes =
        statvfs(folder.c_str(), &fs) == 0 ? static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize : 0;
    if (free_bytes < kLargeNeedsBytes)
        std::printf("N = 32767: skipped, %.2f GB free in %s (4 GB needed)\n", free_bytes / 1e9, folder.c_str());
    else
        ok = run_case(folder, 32767, buf) && ok;

    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak memory (max RSS): %.1f MiB (target under %ld MiB: %s)\n", ru.ru_maxrss / 1024.0,
                kTargetRssKib / 1024, ru.ru_maxrss < kTargetRssKib ? "met" : "MISSED");
    return ok ? 0 : 1;
}
