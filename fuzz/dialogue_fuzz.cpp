// SPDX-License-Identifier: MIT
// Fuzz target of the whole dialogue: the program against the test backend,
// driven by an arbitrary key script. It must not crash, leak or leave the
// page; every end must be one the program has: the farewell (status 0), a
// file error or a zero count (status 1, each with its own last screen), or
// Ctrl+C / Ctrl+Break at a keyboard poll (interrupted). A script that runs
// dry just ends the input. Every count file left must be whole: a complete
// count, or empty, or (when its write failed) a prefix of one. Every name
// that reaches the files is the one the name field shows.
//
// The program creates files under the names typed, so no name reaches a real
// path: the test backend opens the files through open_count_file below, which
// picks by a hash of the name a refusal, /dev/full (the write fails), a
// small real file in a private directory, or most often /dev/null, where
// even the largest count costs little. Real files are capped by
// RLIMIT_FSIZE at kFileCap bytes; writing past it fails, as on a full disk.
//
// Script bytes:
//   00..BF  a key of kKeys (b & 3F)
//   C0..DF  the next byte typed as a code page 866 character
//   E0..EF  the next (b & 0F) + 2 keys arrive at once (typed ahead)
//   F0..FF  the next two bytes as a raw key word, high byte first
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "console/keys.h"
#include "console/term/posix_file.h"
#include "console/term/signals.h"
#include "console/testing/test_backend.h"
#include "fuzz/fuzz_check.h"
#include "program/count_file.h"
#include "program/gub_isp.h"
#include "tests/support/count_oracle.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::size_t kFileCap = 3 << 19;  // 1.5 MB: a batch and a half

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

struct script {
    test_backend b;

    explicit script(const std::uint8_t* data, std::size_t size) {
        std::size_t i = 0;
        auto next_key = [&](std::uint16_t& w) -> bool {
            if (i >= size) return false;
            std::uint8_t c = data[i++];
            if (c < 0xC0) {
                w = kKeys[c & 0x3F];
            } else if (c < 0xE0) {
                if (i >= size) return false;
                w = key::for_char(data[i++]);
            } else if (c >= 0xF0) {
                if (i + 2 > size) return false;
                w = static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]);
                i += 2;
            } else {
                return false;
            }
            return true;
        };
        while (i < size) {
            std::uint8_t c = data[i];
            if (c >= 0xE0 && c < 0xF0) {
                ++i;
                std::vector<std::uint16_t> batch;
                std::uint16_t w;
                for (int k = (c & 0x0F) + 2; k > 0 && i < size && !(data[i] >= 0xE0 && data[i] < 0xF0); --k)
                    if (next_key(w)) batch.push_back(w);
                if (!batch.empty()) b.type_ahead(std::move(batch));
            } else {
                std::uint16_t w;
                if (next_key(w)) b.key(w);
            }
        }
    }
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
// written), or, when its write failed at the cap, a prefix of one.
void check_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (got.empty()) return;
    std::int32_t n = oracle::count_of_size(got.size());
    bool boundary = n >= 0;
    oracle::count_reader count(boundary ? n : 32767);
    std::string want(got.size(), '\0');
    want.resize(count.read(want.data(), want.size()));
    FUZZ_CHECK(want == got, "%s is not a count file (%zu bytes)", path.c_str(), got.size());
    FUZZ_CHECK(boundary || got.size() == kFileCap, "%s stops inside a group at %zu bytes", path.c_str(),
               got.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Removed at the program's end, with the files left in it.
    static support::temp_dir dir("gub-fuzz");
    if (!dir.ok()) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_dir = dir.path();
    rlimit lim{kFileCap, kFileCap};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) {
        std::perror("setrlimit");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The program's signal policy: writing past the cap fails with EFBIG
    // instead of raising SIGXFSZ. Set here, not at initialisation: libFuzzer
    // installs its own handler after that.
    static const bool xfsz_ignored = (term_signals::apply_policy(), true);
    (void)xfsz_ignored;
    script sc(data, size);
    sc.b.files = [](const std::string& path) {
        check_name_shown(path);
        return posix_file::open(path, {open_count_file});
    };
    sc.b.on_wait = [] {
        const con_state& c = con();
        FUZZ_CHECK(c.cur_x >= 0 && c.cur_x < CON_COLS && c.cur_y >= 0 && c.cur_y < CON_ROWS,
                   "console cursor at %d,%d", c.cur_x, c.cur_y);
    };
    g_files.clear();
    g_fds.clear();
    static const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
    try {
        con_run_result r = con_test_run(sc.b, gub_isp);
        if (verbose)
            std::fprintf(stderr, "status %d%s%s, %zu files opened, %zu real\n", r.status,
                         r.exited ? " (exit)" : "", r.interrupted ? " (interrupted)" : "", g_fds.size(),
                         g_files.size());
        check_end(r);
    } catch (const con_script_dry&) {
        // The script ran out: the input ends there.
        if (verbose) std::fprintf(stderr, "script ran dry, %zu files opened\n", g_fds.size());
    }
    // Every count file has been closed, whichever way the program ended.
    for (int fd : g_fds) FUZZ_CHECK(fcntl(fd, F_GETFD) < 0 && errno == EBADF, "descriptor %d left open", fd);
    for (const auto& f : g_files) {
        check_file(f);
        std::remove(f.c_str());
    }
    return 0;
}
