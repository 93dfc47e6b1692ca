// SPDX-License-Identifier: MIT
// Fuzz target of the whole dialogue: the program against the test backend,
// driven by an arbitrary key script. It must not crash, leak or leave the
// page; every end must be one the program has: the farewell (status 0), a
// file error or a zero count (status 1, each with its own last screen), or
// Ctrl+C / Ctrl+Break at a keyboard poll (interrupted). A script that runs
// dry just ends the input. Every count file left must be whole: a complete
// count, or empty, or (when its write failed) a prefix of one. Every name
// that reaches the files is the one the name field shows. Keys typed blind
// (while the page could not be seen) never act: the program asks again with
// the page as it was, unless a break key among them ends it as interrupted.
//
// Counts above kMaxCount are not written, so that inputs run at the
// dialogue's own speed: an Enter that would end the digit entry with a larger
// N never reaches the program, which waits for more keys instead. What the
// writer costs for large counts is for its own tests and the benchmark. For
// the same reason an input counts at most kMaxFiles times: the next name is
// refused, which ends the run on the create error. Each round of "count
// again" starts afresh, and long inputs that went round and round cost tens
// of times what one round does.
//
// The program creates files under the names typed, so no name reaches a real
// path: the test backend opens the files through open_count_file below, which
// picks by a hash of the name a refusal, /dev/full (the write fails), a
// small real file in a private directory, or most often /dev/null, where
// even the largest count costs little. Real files are capped by
// RLIMIT_FSIZE at kFileCap bytes while the program runs; writing past it
// fails, as on a full disk.
//
// Script bytes:
//   00..BF  a key of kKeys (b & 3F)
//   C0..DF  the next byte typed as a code page 866 character
//   E0..E7  the next (b & 07) + 2 keys arrive at once (typed ahead)
//   E8..EF  the next (b & 07) + 1 keys arrive at once, typed blind
//   F0..FF  the next two bytes as a raw key word, high byte first
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "console/keys.h"
#include "console/term/posix_file.h"
#include "console/term/signals.h"
#include "console/test_access.h"
#include "console/testing/test_backend.h"
#include "fuzz/fuzz_check.h"
#include "program/count_file.h"
#include "program/gub_isp.h"
#include "tests/support/count_oracle.h"
#include "tests/support/temp_dir.h"

namespace {

// A real file takes 64 KiB, less than the count files of N from 204 up: those
// fail part way, as on a full disk. The largest count (96 KB) is written in
// one piece; the stream's batches have their own tests.
constexpr std::size_t kFileCap = 1 << 16;
constexpr int kMaxCount = 250;
constexpr int kMaxFiles = 2;

// clang-format off
const std::uint16_t kKeys[64] = {
    // 0..9: the digits
    key::for_char('0'), key::for_char('1'), key::for_char('2'), key::for_char('3'),
    key::for_char('4'), key::for_char('5'), key::for_char('6'), key::for_char('7'),
    key::for_char('8'), key::for_char('9'),
    // 10..22: the keys the dialogue knows
    key::enter, key::enter, key::backspace, key::esc, key::space, key::up, key::down, key::left,
    key::right, key::tab, key::ctrl_a, key::ctrl_c, 0x0000 /* Ctrl+Break */,
    // 23..39: other keys
    key::for_char('a'), key::for_char('b'), key::for_char('x'), key::for_char('.'),
    key::for_char('/'), key::for_char('t'), key::f(1), key::alt('x'), key::ctrl_enter,
    key::for_char(0x83) /* Г */, key::for_char(0x9B) /* Ы */, key::for_char(0xF1) /* ё */,
    key::home, key::del, key::ctrl('z'), key::for_char('-'), key::for_char('~'),
    // 40..63: the letters c..z
    key::for_char('c'), key::for_char('d'), key::for_char('e'), key::for_char('f'),
    key::for_char('g'), key::for_char('h'), key::for_char('i'), key::for_char('j'),
    key::for_char('k'), key::for_char('l'), key::for_char('m'), key::for_char('n'),
    key::for_char('o'), key::for_char('p'), key::for_char('q'), key::for_char('r'),
    key::for_char('s'), key::for_char('t'), key::for_char('u'), key::for_char('v'),
    key::for_char('w'), key::for_char('x'), key::for_char('y'), key::for_char('z'),
};
// clang-format on

std::string g_dir;                 // the private directory of the real files
std::vector<std::string> g_files;  // real files made for this input
std::vector<int> g_fds;            // descriptors handed to the program
int g_opens = 0;                   // names that reached open_count_file

std::uint32_t fnv1a(const char* s) {
    std::uint32_t h = 2166136261u;
    for (; *s; ++s) h = (h ^ static_cast<std::uint8_t>(*s)) * 16777619u;
    return h;
}

int open_count_file(const char* path, int flags, mode_t mode) {
    std::size_t n = std::strlen(path);
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(path[i]);
        FUZZ_CHECK(c >= 0x20 && c != 0x7F, "a name with the control character %02Xh reached open", c);
    }
    if (++g_opens > kMaxFiles) {
        errno = ENOSPC;
        return -1;
    }
    if (n == 0) {
        errno = ENOENT;
        return -1;
    }
    if (path[n - 1] == '/') {
        errno = EISDIR;
        return -1;
    }
    int fd;
    switch (fnv1a(path) % 16) {
    case 0:
    case 1: errno = EACCES; return -1;
    case 2: fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC); break;
    case 3: {
        std::string f = g_dir + "/f" + std::to_string(g_files.size());
        g_files.push_back(f);
        fd = ::open(f.c_str(), flags, mode);
        break;
    }
    default: fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC); break;
    }
    if (fd >= 0) g_fds.push_back(fd);
    return fd;
}

// A Ctrl+C, or the word 0000h of Ctrl+Break.
bool is_break(std::uint16_t k) { return (k & 0xFF) == 0x03 || k == 0x0000; }

// The digit entry as get_keys reads it, from the count file's opening (after
// which get_keys reads the next keys) until it takes its Enter: digits, up to
// 40, make N modulo 65536; an Enter before the first digit is ignored.
class count_cap {
public:
    void start() {
        active_ = true;
        digits_ = 0;
        value_ = 0;
        if (con().pending_scan >= 0) take(con().pending_scan);
    }
    // Whether get_keys may have this key word (getch: its low byte, or 0
    // and then its high byte).
    bool pass(std::uint16_t w) {
        if (!active_) return true;
        return w & 0xFF ? take(w & 0xFF) : take(w >> 8);
    }

private:
    bool take(int c) {
        if (c == 0x0D) {
            if (digits_ == 0) return true;
            if (static_cast<std::int16_t>(value_) > kMaxCount) return false;
            active_ = false;
        } else if (c >= '0' && c <= '9' && digits_ < 40) {
            value_ = static_cast<std::uint16_t>(value_ * 10 + (c - '0'));
            ++digits_;
        }
        return true;
    }

    bool active_ = false;
    int digits_ = 0;
    std::uint16_t value_ = 0;
};

// The test backend with the key script read from the input as the program
// asks for keys, the count capped and the keys typed blind watched. It keeps
// no script and no pictures beyond the ones its checks need: long inputs
// would otherwise spend their time making and copying them.
class fuzz_backend : public test_backend {
public:
    count_cap cap;

    fuzz_backend(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The pictures the checks need are taken from the page itself at the
    // waits: each wait comes right after the page was shown. Nothing is kept
    // at each showing.
    void present(con_page, const con_cursor&) override {}
    con_keys poll_keys(int timeout_ms) override {
        // The looks of long work find nothing: every key comes at a wait.
        if (timeout_ms == 0) return {};
        check_wait();
        con_keys in;
        std::vector<std::uint16_t>& keys = in.keys;
        keys.reserve(9);  // the longest batch
        if (!next_batch(keys, blind_)) throw con_script_dry("the key script ran out");
        if (blind_) before_blind_ = con_snap();
        blind_break_ = blind_ && std::any_of(keys.begin(), keys.end(), is_break);
        if (!blind_) std::erase_if(keys, [this](std::uint16_t k) { return !cap.pass(k); });
        in.shown = !blind_;
        return in;
    }
    // The keys typed ahead when the count file opens go through the cap too.
    void count_file_opened() {
        cap.start();
        std::deque<std::uint16_t>& q = con_for_tests().keys;
        std::erase_if(q, [this](std::uint16_t k) { return !cap.pass(k); });
    }
    // The program ended: not on keys typed blind, unless they held a break.
    void check_end(const con_run_result& r) const {
        FUZZ_CHECK(!blind_ || (blind_break_ && r.interrupted), "the program ended on keys typed blind");
    }

private:
    // At each wait: the cursor is on the page, and keys typed blind since the
    // last one acted on nothing.
    void check_wait() const {
        const con_state& c = con();
        FUZZ_CHECK(c.cur_x >= 0 && c.cur_x < CON_COLS && c.cur_y >= 0 && c.cur_y < CON_ROWS,
                   "console cursor at %d,%d", c.cur_x, c.cur_y);
        if (blind_) {
            FUZZ_CHECK(!blind_break_, "a break key typed blind did not end the program");
            FUZZ_CHECK(con_snap() == before_blind_, "keys typed blind changed the page");
        }
    }
    // One key of the script, or false when its bytes run out.
    bool next_key(std::uint16_t& w) {
        if (pos_ >= size_) return false;
        std::uint8_t c = data_[pos_++];
        if (c < 0xC0) {
            w = kKeys[c & 0x3F];
        } else if (c < 0xE0) {
            if (pos_ >= size_) return false;
            w = key::for_char(data_[pos_++]);
        } else if (c >= 0xF0) {
            if (pos_ + 2 > size_) return false;
            w = static_cast<std::uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
            pos_ += 2;
        } else {
            return false;
        }
        return true;
    }
    static bool is_batch_byte(std::uint8_t c) { return c >= 0xE0 && c < 0xF0; }
    // The next batch of keys that arrives at once; false at the script's end.
    bool next_batch(std::vector<std::uint16_t>& keys, bool& blind) {
        std::uint16_t w;
        while (pos_ < size_) {
            std::uint8_t c = data_[pos_];
            blind = false;
            if (!is_batch_byte(c)) {
                if (next_key(w)) {
                    keys.push_back(w);
                    return true;
                }
                continue;
            }
            ++pos_;
            blind = c >= 0xE8;
            for (int k = (c & 0x07) + (blind ? 1 : 2); k > 0 && pos_ < size_ && !is_batch_byte(data_[pos_]);
                 --k)
                if (next_key(w)) keys.push_back(w);
            if (!keys.empty()) return true;
        }
        return false;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool blind_ = false;           // the last keys handed over were typed blind
    bool blind_break_ = false;     // and held a break key
    con_snapshot before_blind_{};  // the page when the last blind keys came
};

// The name that reaches the files is the one the field shows: the field's
// cells from its start (row 11, columns 31..42), blanks after it. Not looked
// at where a line end (Ctrl+J) took the echo below the field's row: there
// the keys after it are echoed and blanked in the field's colours (4Fh)
// further down, and the name stands on more than one row.
void check_name_shown(const std::string& path) {
    for (int n = 12 * CON_COLS; n < CON_CELLS; ++n)
        if (con().page[2 * n + 1] == 0x4F) return;
    std::string cells;
    for (int x = 31; x <= 42; ++x) cells += static_cast<char>(con().page[(11 * CON_COLS + x) * 2]);
    bool shown = false;
    for (std::size_t k = 0; k <= cells.size() && !shown; ++k) {
        if (cells.find_first_not_of(' ', k) != std::string::npos) continue;
        std::string head = cells.substr(0, k), utf8;
        shown =
            head.find('\0') == std::string::npos && con_utf8_file_name(head.c_str(), utf8) && utf8 == path;
    }
    FUZZ_CHECK(shown, "the name \"%s\" reached the files, not the one the field shows", path.c_str());
}

// A code page 866 text at (x, y), in attribute attr unless attr < 0.
bool shows(const con_snapshot& s, int x, int y, const char* text, int attr = -1) {
    for (int i = 0; text[i]; ++i)
        if (s.ch(x + i, y) != static_cast<std::uint8_t>(text[i]) || (attr >= 0 && s.attr(x + i, y) != attr))
            return false;
    return true;
}

bool all_grey(const con_snapshot& s) {
    for (int y = 0; y < CON_ROWS; ++y)
        for (int x = 0; x < CON_COLS; ++x)
            if (s.ch(x, y) != ' ' || s.attr(x, y) != 0x07) return false;
    return true;
}

// The end the program came to must be one of its own.
void check_end(const con_run_result& r) {
    con_snapshot s = con_snap();
    FUZZ_CHECK(s.cur_x >= 0 && s.cur_x < CON_COLS && s.cur_y >= 0 && s.cur_y < CON_ROWS,
               "console cursor at %d,%d", s.cur_x, s.cur_y);
    if (r.interrupted) {
        FUZZ_CHECK(r.exited && r.status == 130, "interrupted with status %d", r.status);
        return;
    }
    if (!r.exited) {
        FUZZ_CHECK(r.status == 0, "returned %d", r.status);
        FUZZ_CHECK(shows(s, 29, 9, "До свидания!"_866, 0x42), "status 0 without the farewell");
        return;
    }
    FUZZ_CHECK(r.status == 1, "exit status %d", r.status);
    // A file error: message, key, grey screen. A zero count: "ERROR" after
    // the digits echoed from the start of the entry strip, the cursor after it.
    bool file_error = all_grey(s) && s.cur_x == 0 && s.cur_y == 0;
    bool zero = s.cur_y == 13 && s.cur_x >= 24 && shows(s, s.cur_x - 5, 13, "ERROR");
    FUZZ_CHECK(file_error || zero, "status 1 from no failure path the program has\n%s", [&] {
        static std::string rows;
        rows.clear();
        for (int y = 0; y < CON_ROWS; ++y) rows += "|" + s.row(y) + "|\n";
        return rows.c_str();
    }());
}

// Every real file: the count for some N (empty when the count was never
// written), or, when its write failed at the cap, a prefix of one. Every
// count up to kMaxCount is a start of the count for kMaxCount.
void check_file(const std::string& path) {
    static const std::string largest = oracle::count_bytes(kMaxCount);
    static std::string got;  // kept from file to file: no fresh memory for each
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    std::streamoff size = f.tellg();
    FUZZ_CHECK(size >= 0, "cannot read %s", path.c_str());
    got.resize(static_cast<std::size_t>(size));
    f.seekg(0);
    f.read(got.data(), static_cast<std::streamsize>(got.size()));
    if (got.empty()) return;
    FUZZ_CHECK(got.size() <= largest.size() && largest.compare(0, got.size(), got) == 0,
               "%s is not a count file (%zu bytes)", path.c_str(), got.size());
    FUZZ_CHECK(oracle::count_of_size(got.size(), kMaxCount) >= 0 || got.size() == kFileCap,
               "%s stops inside a group at %zu bytes", path.c_str(), got.size());
}

}  // namespace

#ifdef GUB_LIBFUZZER
// AddressSanitizer's defaults for the fuzzing run (ASAN_OPTIONS still has the
// last word; the replay of the seeds keeps the usual ones). A quarantine of
// 16 MB, not 256: freed memory waits there before it is handed out again, and
// with the default each input ran in memory new to the process, a page fault
// for every page it touched; 16 MB still holds the frees of many inputs, so a
// use after free within one is caught. Allocation and free stacks of 8 frames,
// not 30: recording them was a tenth of a run. A report's full stacks come
// from replaying its input (fuzz_replay_dialogue in the sanitizer build).
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=8"; }
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Removed at the program's end, with the files left in it.
    static support::temp_dir dir("gub-fuzz");
    if (!dir.ok()) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_dir = dir.path();
    return 0;
}

// The cap on real files, held while the program runs. Only then: libFuzzer's
// own output may go to a log file, which must not stop growing at the cap.
// (A sanitizer's report in the middle of a run is still cut short on a log
// already past the cap; the input is saved all the same.)
class file_cap {
public:
    file_cap() {
        if (getrlimit(RLIMIT_FSIZE, &before_) != 0) before_ = {RLIM_INFINITY, RLIM_INFINITY};
        set({kFileCap, before_.rlim_max});  // the soft limit alone, so it can be raised again
    }
    ~file_cap() { set(before_); }
    file_cap(const file_cap&) = delete;
    file_cap& operator=(const file_cap&) = delete;

private:
    static void set(const rlimit& lim) {
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) {
            std::perror("setrlimit");
            std::abort();
        }
    }
    rlimit before_;
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The program's signal policy: writing past the cap fails with EFBIG
    // instead of raising SIGXFSZ. Set here, not at initialisation: libFuzzer
    // installs its own handler after that.
    static const bool xfsz_ignored = (term_signals::apply_policy(), true);
    (void)xfsz_ignored;
    fuzz_backend b(data, size);
    b.files = [&b](const std::string& path) {
        check_name_shown(path);
        con_file_ptr f = posix_file::open(path, {open_count_file});
        if (f) b.count_file_opened();
        return f;
    };
    g_files.clear();
    g_fds.clear();
    g_opens = 0;
    static const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
    try {
        con_run_result r = [&] {
            file_cap cap;
            return con_test_run(b, gub_isp);
        }();
        if (verbose)
            std::fprintf(stderr, "status %d%s%s, %zu files opened, %zu real\n", r.status,
                         r.exited ? " (exit)" : "", r.interrupted ? " (interrupted)" : "", g_fds.size(),
                         g_files.size());
        check_end(r);
        b.check_end(r);
    } catch (const con_script_dry&) {
        // The script ran out: the input ends there.
        if (verbose) std::fprintf(stderr, "script ran dry, %zu files opened\n", g_fds.size());
    }
    // Every count file has been closed, whichever way the program ended.
    for (int fd : g_fds) FUZZ_CHECK(fcntl(fd, F_GETFD) < 0 && errno == EBADF, "descriptor %d left open", fd);
    // The real files stay for the next inputs, which open them again under
    // the same names: emptying a file costs less than making and removing one.
    for (const auto& f : g_files) check_file(f);
    return 0;
}
