// SPDX-License-Identifier: MIT
// The count file's stream: its batches and its room, the names it opens
// through the console, and how it meets slow, interrupted and held files.
#include "tests/unit/toolkit_fixture.h"  // first: it keeps POSIX pause() out of the way of my.h

#include "tests/unit/count_fixture.h"

namespace {

TEST(CountStream, WithoutItsBufferEveryByteStillGoesOut) {
    // When the stream cannot have its buffer it writes each piece straight
    // through: the same bytes, and a failed write still reported.
    scratch_dir dir;
    const std::string path = dir.file("unbuffered.txt");
    test_backend b;
    run_to_end(b, [&] {
        progress_window w;
        count_stream s, full;
        tk::alloc_failure no_memory;
        EXPECT_EQ(s.open(path.c_str()), 0);
        EXPECT_EQ(full.open("/dev/full"), 0);
        bar_result r = w.write(s, 300);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.blocks, 42);
        EXPECT_EQ(s.close(), 0);
        w.proc.off();
        w.show();
        EXPECT_EQ(w.write(full, 3).status, 1);
        EXPECT_EQ(full.close(), 1);
        return 0;
    });
    EXPECT_EQ(read_file(path), oracle::count_bytes(300));
}

// A file that keeps what it is handed, and the size of each batch.
class kept_file final : public con_file {
public:
    kept_file(std::string& bytes, std::vector<std::size_t>& batches) : bytes_(bytes), batches_(batches) {}
    bool write(std::span<const con_piece> pieces, std::size_t total) override {
        batches_.push_back(total);
        for (const con_piece& p : pieces) bytes_.append(p.data, p.size);
        return true;
    }
    bool close() override { return true; }

private:
    std::string& bytes_;
    std::vector<std::size_t>& batches_;
};

TEST(CountStream, TheRoomFitsTheFileAndBatchesStayWhole) {
    // One stream for every row in turn, as a run that counts again would
    // reuse it: its room for copied bytes is no larger than the file
    // announced needs (4 KiB at least), grows for a larger one, and still
    // takes every byte, in order, when more comes than was announced. A file
    // that fits its room goes out whole at the close, not when the room
    // fills with its last byte.
    struct row {
        std::uint64_t announced;  // 0: nothing announced
        std::size_t written;      // in copied pieces of 7 bytes
        std::size_t room;         // the most the room may take
        bool whole;               // every batch but the last is a whole one
        std::size_t early;        // batches handed over before the close
    };
    constexpr std::size_t batch = count_stream::batch_size;
    const row rows[] = {
        {100, 100, 4096, true, 0},
        {10, 20000, 4096, false, 4},
        {10000, 10000, 10000, true, 0},
        {0, 2 * batch + 5, batch, true, 2},
        {200, 200, batch, true, 0},  // the room made for the last file serves
        {3 * batch, 3 * batch, batch, true, 3},
    };
    count_stream s;
    std::size_t file_no = 0;
    for (const row& r : rows) {
        SCOPED_TRACE("file " + std::to_string(++file_no));
        std::string bytes, want;
        std::vector<std::size_t> batches;
        ASSERT_EQ(s.attach(con_file_ptr(new kept_file(bytes, batches))), 0);
        if (r.announced) s.reserve(r.announced);
        tk::alloc_probe::last_size = 0;
        for (std::size_t i = 0; i < r.written; i += 7) {
            char piece[7];
            std::size_t n = std::min<std::size_t>(7, r.written - i);
            for (std::size_t k = 0; k < n; ++k) piece[k] = static_cast<char>((i + k) % 251);
            want.append(piece, n);
            ASSERT_EQ(s.write(piece, n), 0);
        }
        EXPECT_LE(tk::alloc_probe::last_size, r.room);
        EXPECT_EQ(batches.size(), r.early) << "batches handed over before the close";
        ASSERT_EQ(s.close(), 0);
        EXPECT_TRUE(bytes == want) << "the bytes differ from what was written";
        for (std::size_t k = 0; k < batches.size(); ++k) {
            EXPECT_LE(batches[k], batch);
            if (r.whole && k + 1 < batches.size()) {
                EXPECT_EQ(batches[k], batch) << "batch " << k;
            }
        }
    }
}

// A file that keeps what it is handed and takes `delay` over each batch, as
// a destination slower than the writer would.
class slow_file final : public con_file {
public:
    slow_file(std::string& bytes, std::chrono::milliseconds delay) : bytes_(bytes), delay_(delay) {}
    bool write(std::span<const con_piece> pieces, std::size_t) override {
        std::this_thread::sleep_for(delay_);
        for (const con_piece& p : pieces) bytes_.append(p.data, p.size);
        return true;
    }
    bool close() override { return true; }

private:
    std::string& bytes_;
    std::chrono::milliseconds delay_;
};

// The time as a test sets it, for the stream's clock.
std::int64_t g_test_ms = 0;
std::int64_t test_ms() { return g_test_ms; }

// A file on which each batch takes `delay` of the test's clock, and which
// notes how many looks the console had before each batch.
class timed_file final : public con_file {
public:
    timed_file(const test_backend& b, std::int64_t delay, std::vector<int>& looks_before)
        : b_(b), delay_(delay), looks_before_(looks_before) {}
    bool write(std::span<const con_piece>, std::size_t) override {
        looks_before_.push_back(b_.work_looks);
        g_test_ms += delay_;
        return true;
    }
    bool close() override { return true; }

private:
    const test_backend& b_;
    std::int64_t delay_;
    std::vector<int>& looks_before_;
};

// Between batches the stream lets the console look for keys and show what
// changed: after the first batch, then after each batch that ends 30 ms or
// more after the last look: often enough that a break key ends the write at
// once, seldom enough that the looks cost nothing on a fast file. The clock
// is the test's, so every look is where it must be.
TEST(CountStream, TheConsoleLooksBetweenBatchesEvery30Ms) {
    struct row {
        const char* what;
        std::int64_t delay_ms;  // of each batch
        int batches;
        std::vector<int> looks_after;  // the batches (from 1) after which the console looks
    };
    const row rows[] = {
        {"a file that takes no time", 0, 8, {1}},
        {"a fast file", 1, 64, {1, 31, 61}},
        {"7 ms a batch", 7, 20, {1, 6, 11, 16}},
        {"10 ms a batch", 10, 12, {1, 4, 7, 10}},
        {"one look short of every second batch", 29, 7, {1, 3, 5, 7}},
        {"30 ms a batch: a look after each", 30, 4, {1, 2, 3, 4}},
        {"a slow file", 45, 3, {1, 2, 3}},
    };
    const std::string chunk(count_stream::batch_size, 'g');
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        test_backend b;
        std::vector<int> looks_before;
        g_test_ms = 0;  // the first batch is looked after even so soon after the start
        run_to_end(b, [&] {
            count_stream s;
            s.set_clock(test_ms);
            EXPECT_EQ(s.attach(con_file_ptr(new timed_file(b, r.delay_ms, looks_before))), 0);
            for (int i = 0; i < r.batches; ++i) EXPECT_EQ(s.write_kept(chunk.data(), chunk.size()), 0);
            return s.close();
        });
        ASSERT_EQ(looks_before.size(), static_cast<std::size_t>(r.batches));
        looks_before.push_back(b.work_looks);
        std::vector<int> looks_after;
        for (int k = 1; k <= r.batches; ++k)
            if (looks_before[static_cast<std::size_t>(k)] > looks_before[static_cast<std::size_t>(k) - 1])
                looks_after.push_back(k);
        EXPECT_EQ(looks_after, r.looks_after);
        EXPECT_EQ(b.work_looks, static_cast<int>(r.looks_after.size()));
    }
}

// A break key typed during the write ends the program at the console's next
// look, the file holding the whole batches handed over by then: a start of
// the count. Other keys typed meanwhile wait for the next prompt.
TEST(CountStream, ABreakKeyDuringTheWriteEndsItAtOnce) {
    constexpr std::int16_t n = 2000;  // about 6 MB: six batches
    struct row {
        const char* what;
        std::vector<std::uint16_t> typed;
        bool ends;
    };
    const row rows[] = {
        {"Ctrl+C", {key::for_char('y'), key::for_char(0x03)}, true},
        {"Ctrl+Break", {0x0000}, true},
        {"keys for the menu", {key::down, key::enter}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        test_backend b;
        std::string bytes;
        b.during_work(r.typed);
        std::deque<std::uint16_t> queued;
        con_run_result res = con_test_run(b, [&] {
            progress_window w;
            count_stream s;
            EXPECT_EQ(s.attach(con_file_ptr(new slow_file(bytes, std::chrono::milliseconds(40)))), 0);
            int st = w.write(s, n).status;
            queued = con().keys;
            return st | s.close();
        });
        const std::string whole = oracle::count_bytes(n);
        if (r.ends) {
            EXPECT_TRUE(res.interrupted);
            EXPECT_EQ(res.status, 130);
            // The look after the first batch found the key.
            EXPECT_EQ(bytes.size(), count_stream::batch_size);
            EXPECT_TRUE(whole.compare(0, bytes.size(), bytes) == 0) << "not a start of the count";
        } else {
            EXPECT_FALSE(res.exited);
            EXPECT_EQ(res.status, 0);
            EXPECT_TRUE(bytes == whole);
            EXPECT_EQ(queued, std::deque<std::uint16_t>(r.typed.begin(), r.typed.end()));
        }
    }
}

TEST(CountStream, UncreatableNamesAreRefused) {
    files_on_disk disk;
    scratch_dir dir;
    const std::string missing = dir.file("no_such_folder/count.txt");
    const char* names[] = {"", dir.path().c_str(), missing.c_str()};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        count_stream s;
        EXPECT_EQ(s.open(name), 1);
        EXPECT_FALSE(s.is_open());
        EXPECT_EQ(s.write("x", 1), 1);
    }
    EXPECT_EQ(size_of(dir.file("no_such_folder")), -1);
}

TEST(CountStream, CreatesAnOrdinaryFileUnderItsUtf8Name) {
    files_on_disk disk;
    scratch_dir dir;
    const char* typed = "Счёт №1.txt"_866;  // the name as typed, in code page 866
    const std::string name = dir.file(typed);
    const std::string on_disk = dir.file("Счёт №1.txt");  // and in UTF-8
    const std::string fresh = dir.file("older.txt");
    std::string old(100, 'x');
    {
        int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT, 0600);  // an older, longer file
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, old.data(), old.size()), 100);
        ::close(fd);
    }
    mode_t saved = umask(002);
    count_stream s;
    int opened = s.open(name.c_str());
    umask(saved);
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(s.write("abc", 3), 0);
    EXPECT_EQ(s.close(), 0);
    struct stat st;
    ASSERT_EQ(stat(on_disk.c_str(), &st), 0) << "no file under the UTF-8 name";
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    EXPECT_EQ(read_file(on_disk), "abc");

    // An existing file is truncated.
    ASSERT_EQ(s.open(fresh.c_str()), 0);
    EXPECT_EQ(s.write("abc", 3), 0);
    EXPECT_EQ(s.close(), 0);
    EXPECT_EQ(read_file(fresh), "abc");
}

TEST(CountStream, NamesWithControlCharactersAreRefusedAndNothingIsCreated) {
    files_on_disk disk;
    struct name_case {
        const char* name;
        bool accepted;
    };
    // clang-format off
    const name_case cases[] = {
        {"x\x03y", false},      // Ctrl+C
        {"a\nb", false},        // Ctrl+J
        {"tab\t", false},       {"\x1b[31m", false}, {"\x01", false},
        {"\x1f", false},        // the last control character
        {"del\x7f", false},
        {"a b", true},          // the space is the first character a name may hold
        {"~", true},            // and 7Eh the one before DEL
        {"\x80\xAF", true},     // "Ап" in code page 866
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.name)));
        scratch_dir dir;
        count_stream s;
        EXPECT_EQ(s.open(dir.file(c.name).c_str()), c.accepted ? 0 : 1);
        EXPECT_EQ(s.is_open(), c.accepted);
        s.close();
        EXPECT_EQ(dir.entries().size(), c.accepted ? 1u : 0u);
    }
}

TEST(CountStream, OpeningNeverWaits) {
    files_on_disk disk;
    scratch_dir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        // No reader: refused. Should the open wait for one, a reader comes
        // after a while and lets it through, and the test fails instead of
        // hanging.
        std::atomic<bool> done{false};
        std::thread rescue([&] {
            for (int i = 0; i < 300 && !done; ++i) usleep(10000);
            if (done) return;
            int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            usleep(200000);
            if (fd >= 0) ::close(fd);
        });
        count_stream s;
        EXPECT_EQ(s.open(fifo.c_str()), 1) << "a FIFO without a reader was opened";
        done = true;
        rescue.join();
    }
    {
        // With a reader the count goes through, more than a pipe holds at
        // once: after the open the writes wait for the reader as usual.
        int rd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(rd, 0);
        count_stream s;
        ASSERT_EQ(s.open(fifo.c_str()), 0);
        fcntl(rd, F_SETFL, 0);
        std::string got;
        std::thread reader([&] {
            char buf[4096];
            ssize_t r;
            while ((r = ::read(rd, buf, sizeof buf)) > 0) {
                got.append(buf, static_cast<std::size_t>(r));
                usleep(100);
            }
        });
        bar_result r;
        int closed = -1;
        test_backend b;
        run_to_end(b, [&] {
            progress_window w;
            r = w.write(s, 300);  // about 140 KB: more than the pipe holds
            closed = s.close();
            return 0;
        });
        reader.join();
        ::close(rd);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(got, oracle::count_bytes(300));
    }
    // A character device.
    count_stream s;
    ASSERT_EQ(s.open("/dev/null"), 0);
    EXPECT_EQ(s.write("abc", 3), 0);
    EXPECT_EQ(s.close(), 0);
}

TEST(CountStream, FileInUseIsRefusedAndLeftAsItIs) {
    files_on_disk disk;
    scratch_dir dir;
    const std::string file = dir.file("same");
    const std::string link = dir.file("link");
    const std::string sym = dir.file("sym");
    count_stream first;
    ASSERT_EQ(first.open(file.c_str()), 0);
    ASSERT_EQ(first.write("first", 5), 0);
    ASSERT_EQ(first.flush(), 0);
    ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink("same", sym.c_str()), 0);
    const std::string dotted = dir.path() + "/./same";
    for (const std::string& name : {file, link, sym, dotted}) {
        SCOPED_TRACE(name);
        count_stream second;
        EXPECT_EQ(second.open(name.c_str()), 1);
        EXPECT_FALSE(second.is_open());
        EXPECT_EQ(read_file(file), "first");
    }
    // The first stream goes on writing where it was.
    EXPECT_EQ(first.write("+more", 5), 0);
    EXPECT_EQ(first.close(), 0);
    EXPECT_EQ(read_file(file), "first+more");
    // Once it is closed the file may be had again, and is emptied.
    count_stream later;
    ASSERT_EQ(later.open(link.c_str()), 0);
    EXPECT_EQ(read_file(file), "");
    EXPECT_EQ(later.close(), 0);
}

std::atomic<int> g_alarms{0};
extern "C" void on_alarm(int) { g_alarms.fetch_add(1, std::memory_order_relaxed); }

TEST(CountStream, SurvivesShortWritesAndInterruptedCalls) {
    // A slow reader keeps the writer waiting in write(); alarms without
    // SA_RESTART cut those calls short or make them fail with EINTR.
    struct sigaction sa {
    }, old_sa{};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old_sa), 0);
    g_alarms = 0;

    const std::int16_t n = 1500;
    pipe_reader reader(n, 65536, 2000);
    itimerval every{{0, 500}, {0, 500}}, stop{};
    setitimer(ITIMER_REAL, &every, nullptr);
    auto [r, closed] = write_into(reader, n);
    setitimer(ITIMER_REAL, &stop, nullptr);
    sigaction(SIGALRM, &old_sa, nullptr);
    reader.join();

    EXPECT_GT(g_alarms.load(), 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(r.blocks, 42);
    EXPECT_EQ(reader.total, static_cast<std::int64_t>(oracle::count_size(n)));
    EXPECT_EQ(reader.first_diff, -1);
}

// The default spelling of a typed name (Windows, the browser): UTF-8, each
// code page 866 byte its own character. Every byte from 01h to FFh, the ends
// of each range checked by their letters.
TEST(CountStream, TypedNamesAreSpelledInUtf8ByDefault) {
    // clang-format off
    const std::pair<int, char32_t> ends[] = {
        {0x01, 0x01}, {0x1F, 0x1F}, {0x20, U' '}, {0x7E, U'~'}, {0x7F, 0x7F},  // ASCII as it is
        {0x80, U'А'}, {0x9F, U'Я'}, {0xA0, U'а'}, {0xAF, U'п'},
        {0xB0, U'░'}, {0xDF, U'▀'},
        {0xE0, U'р'}, {0xEF, U'я'},
        {0xF0, U'Ё'}, {0xFF, 0x00A0},
    };
    // clang-format on
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE("byte " + std::to_string(b));
        const char name[] = {static_cast<char>(b), 0};
        std::string out;
        ASSERT_TRUE(con_utf8_file_name(name, out));
        std::u32string cps = support::utf8_decode(out);
        ASSERT_EQ(cps.size(), 1u) << out;
        ASSERT_EQ(support::utf8(cps[0]), out) << "not UTF-8";
        if (b < 0x80) {
            EXPECT_EQ(cps[0], static_cast<char32_t>(b));
        } else {
            // A letter or symbol beyond ASCII and the C1 controls, read back as the same byte.
            EXPECT_GE(cps[0], 0xA0u);
            EXPECT_EQ(cp866::from_unicode(cps[0]), b);
        }
        for (const auto& [at, cp] : ends)
            if (at == b) {
                EXPECT_EQ(cps[0], cp);
            }
    }
    std::string out;
    ASSERT_TRUE(con_utf8_file_name("\x80\xAF\xE0\xEF.txt", out));
    EXPECT_EQ(out, "Апря.txt");
}

// The name as typed (code page 866) is spelled on disk in the terminal's
// charset; a letter the charset has no form for refuses the file.
TEST(CountStream, NamesAreSpelledInTheLocalesCharset) {
    // A backend that answers for file names as the terminal's does.
    struct charset_backend : test_backend {
        bool file_name(const char* cp866_name, std::string& out) override {
            return charset::file_system_name(cp866_name, out);
        }
    } b;
    con_set_backend(&b);
    struct row {
        const char* codeset;
        const char* typed;
        const char* on_disk;  // nullptr: refused, no file
    } rows[] = {
        {"UTF-8", "Дом"_866, "\xD0\x94\xD0\xBE\xD0\xBC"},
        {"KOI8-R", "Дом"_866, "\xE4\xCF\xCD"},
        {"IBM866", "Дом"_866, "\x84\xAE\xAC"},
        {"CP1251", "Дом"_866, "\xC4\xEE\xEC"},
        {"KOI8-R", "Счёт №1"_866, nullptr},  // № is not in KOI8-R
        {"ANSI_X3.4-1968", "Дом"_866, nullptr},
        {"ANSI_X3.4-1968", "plain.txt", "plain.txt"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.codeset) + " " + r.typed);
        scratch_dir dir;
        charset::terminal_charset cs(r.codeset);
        charset::use_for_file_names(&cs);
        count_stream s;
        int opened = s.open(dir.file(r.typed).c_str());
        charset::use_for_file_names(nullptr);
        EXPECT_EQ(opened, r.on_disk ? 0 : 1);
        EXPECT_EQ(s.close(), 0);
        std::vector<std::string> names = dir.entries();
        if (r.on_disk) EXPECT_EQ(names, std::vector<std::string>{r.on_disk});
        else EXPECT_TRUE(names.empty());
    }
    con_set_backend(nullptr);
}

}  // namespace
