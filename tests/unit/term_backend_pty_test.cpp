// SPDX-License-Identifier: MIT
// The terminal backend driven over a pseudo-terminal inside the test: what
// it draws, the keys it decodes, the modes it gives back, and the end by a
// signal.
#include "tests/unit/toolkit_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/file.h"
#include "console/keys.h"
#include "console/term/term_backend.h"
#include "include/my.h"
#include "program/count_file.h"
#include "tests/support/temp_dir.h"

namespace {

// How long a test waits for what it needs before it gives up: a loaded
// machine may take its time.
constexpr auto kDeadline = std::chrono::seconds(60);

// A pseudo-terminal of cols x rows; the backend runs on its slave side.
struct pty {
    // A value of -1 means not open: the destructor skips such a descriptor, and tests check slave
    // >= 0 before they use the terminal.
    int master = -1, slave = -1;

    explicit pty(int cols = 80, int rows = 25) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // A constructor cannot report failure here, so it returns early with slave still -1; a
        // master that did open is closed by the destructor.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        // The size belongs to the terminal, not to one descriptor, so whoever opens or queries the
        // slave later sees it.
        ioctl(slave, TIOCSWINSZ, &ws);
    }
    ~pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }

    // Everything the program has written, up to a pause of quiet_ms.
    std::string drain(int quiet_ms = 100) const {
        std::string out;
        char buf[4096];
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, quiet_ms) > 0) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    void type(const std::string& bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Waits until n bytes typed are waiting on the program's side, unread:
    // they have crossed the pty, however long the machine took for it.
    void arrived(std::size_t n) const {
        int waiting = 0;
        for (auto until = std::chrono::steady_clock::now() + kDeadline;
             std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(std::chrono::milliseconds(1)))
            if (ioctl(slave, FIONREAD, &waiting) == 0 && static_cast<std::size_t>(waiting) >= n) return;
        ADD_FAILURE() << n << " bytes typed did not cross the pty; " << waiting << " did";
    }
    // A new size, told as the terminal tells its foreground (this pty is no
    // process's controlling terminal, so the test sends the signal itself).
    void resize(int cols, int rows) const {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ioctl(slave, TIOCSWINSZ, &ws);
        raise(SIGWINCH);
    }
};

// The keys the console hands over, up to the one given (or the deadline).
std::vector<std::uint16_t> keys_until(std::uint16_t last) {
    std::vector<std::uint16_t> keys;
    for (auto until = std::chrono::steady_clock::now() + kDeadline;
         (keys.empty() || keys.back() != last) && std::chrono::steady_clock::now() < until;)
        if (con_key_ready()) keys.push_back(con_key_read());
    return keys;
}

// The keys the console hands over within ms milliseconds.
std::vector<std::uint16_t> keys_within(int ms) {
    std::vector<std::uint16_t> keys;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until)
        if (con_key_ready()) keys.push_back(con_key_read());
    return keys;
}

// The backend opened on a pty as the console's backend, an xterm with 16
// colours; closed at the end.
class TermOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(t.slave, 0) << "no pseudo-terminal";
        // The values are copied as strings because setenv may invalidate what getenv returned;
        // nullopt keeps "not set" apart from "set to empty".
        for (auto& [name, value] : saved_env_) {
            const char* v = std::getenv(name);
            value = v ? std::optional<std::string>(v) : std::nullopt;
        }
        // The colour sequences the tests expect depend on the environment, so it is fixed before
        // the backend opens.
        setenv("TERM", "xterm", 1);
        unsetenv("COLORTERM");
        b = &term_backend_on(t.slave, t.slave);
        ASSERT_TRUE(b->open());
        con_reset();
        con_set_backend(b);
    }
    void TearDown() override {
        // The console lets go of the backend before it is closed. Tests that close it themselves
        // keep the same order and set b to null, so that it is not closed twice here.
        con_set_backend(nullptr);
        if (b) b->close();
        term_backend_on(-1, -1);
        for (const auto& [name, value] : saved_env_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }
    std::pair<const char*, std::optional<std::string>> saved_env_[2] = {{"TERM", {}}, {"COLORTERM", {}}};
    // Being a member, the pty outlives TearDown, so the backend still has an open terminal to
    // restore when it closes.
    pty t;
    con_backend* b = nullptr;
};

const std::string kRestore =
    "\033[0m\033(B\033[?1006l\033[?1000l\033[?2004l\033[?7h\033[25;1H\r\n\033[?25h\033[5n";

// What is left for whoever reads the terminal next (the shell, after the
// program): every byte that comes within 200 ms of quiet.
std::string unread(int slave) {
    termios saved{};
    if (tcgetattr(slave, &saved) != 0) return "(no terminal)";
    termios raw = saved;
    // Without ICANON a line with no Enter at its end is returned too; with it, such leftovers
    // would stay hidden and the check would pass wrongly.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 2;
    // TCSANOW leaves pending input alone; TCSAFLUSH would throw away the very bytes to be counted.
    tcsetattr(slave, TCSANOW, &raw);
    std::string left;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(slave, buf, sizeof buf)) > 0) left.append(buf, static_cast<std::size_t>(n));
    tcsetattr(slave, TCSANOW, &saved);
    return left;
}

}  // namespace

TEST_F(TermOnPty, TurnsBracketedPasteOnWithItsModes) {
    std::string first = t.drain();
    EXPECT_NE(first.find("\033[?2004h"), std::string::npos) << "bracketed paste on";
    EXPECT_NE(first.find("\033[?7l"), std::string::npos) << "auto-wrap off";
    EXPECT_NE(first.find("\033[?1000h\033[?1006h"), std::string::npos) << "mouse reports in SGR";
}

TEST_F(TermOnPty, ClosingThrowsAwayInputNotRead) {
    t.type("x");
    EXPECT_EQ(con_key_read(), key::for_char('x'));
    t.type("echo typed ahead\r");
    t.arrived(17);
    con_set_backend(nullptr);
    b->close();
    b = nullptr;
    EXPECT_EQ(unread(t.slave), "");
}

// The rest of a paste still on its way at the end is read to its end mark and
// thrown away, so that the shell does not run it.
TEST_F(TermOnPty, ClosingThrowsAwayTheRestOfAPasteStillArriving) {
    t.type("\033[200~a");
    EXPECT_EQ(con_key_read(), key::for_char('a'));
    // The paste has begun but has no end mark yet. These bytes come 150 ms later, while close() is
    // expected to be still waiting for the mark.
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        t.type("bc\recho pasted\r\033[201~");
    });
    con_set_backend(nullptr);
    b->close();
    b = nullptr;
    // Joined before the check, so that all the late bytes have been written by then.
    late.join();
    EXPECT_EQ(unread(t.slave), "");
}

TEST_F(TermOnPty, DrawsThePageAndThenOnlyWhatChanged) {
    // The second output is compared whole, so no cursor sequences may mix with it.
    HideCursor();
    put_c(10, 5, 'X', 0x1E);
    con_show();
    std::string first = t.drain();
    EXPECT_NE(first.find("\033[2J"), std::string::npos) << "the screen is cleared first";
    // Attribute 0x1E is foreground 14 (bright yellow, 93) on background 1 (blue, 44).
    EXPECT_NE(first.find("\033[0;93;44mX"), std::string::npos) << "yellow on blue";
    put_c(20, 7, 'Y', 0x1E);
    con_show();
    // Page cells count from 0 and terminal positions from 1, row first: cell (20, 7) becomes 8;21.
    EXPECT_EQ(t.drain(), "\033[8;21H\033[0;93;44mY");
}

TEST_F(TermOnPty, DecodesTypedBytesIntoKeyWords) {
    struct key_case {
        const char* what;
        std::string bytes;
        std::uint16_t want;
    };
    // Esc is also the first byte of the arrow and F5 sequences, so only the pause after it tells
    // it apart. The Cyrillic letter is U+0416, which is 0x86 in code page 866.
    const key_case cases[] = {
        {"a letter", "a", key::for_char('a')},
        {"an arrow", "\033[A", key::up},
        {"F5", "\033[15~", key::f(5)},
        {"Esc alone, after its pause", "\033", key::esc},
        {"Cyrillic in UTF-8", "\xD0\x96", key::for_char(0x86)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is read before the next is typed, so a lone Esc cannot join the bytes of the
        // following case.
        t.type(c.bytes);
        EXPECT_EQ(con_key_read(), c.want);
    }
}

// Keys typed ahead and not read yet when the terminal is resized: kept when
// it fitted the page before, so that the user saw what they act on; thrown
// away when it was too small, as the notice stood where the page would be.
// The keys typed after the resize are taken either way.
TEST_F(TermOnPty, AResizeKeepsTheKeysTypedAheadUnlessTheyWereTypedBlind) {
    struct row {
        int cols, rows, to_cols, to_rows;
        bool kept;
    };
    const row rows[] = {
        {100, 30, 90, 28, true},   // fitted before and after
        {80, 25, 100, 30, true},   //
        {40, 10, 80, 25, false},   // too small before
        {79, 25, 100, 30, false},  // a column short
        {80, 24, 80, 25, false},   // a row short
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.cols) + "x" + std::to_string(r.rows) + " -> " +
                     std::to_string(r.to_cols) + "x" + std::to_string(r.to_rows));
        t.resize(r.cols, r.rows);
        EXPECT_TRUE(keys_within(100).empty());
        t.type("ab");
        t.arrived(2);
        t.resize(r.to_cols, r.to_rows);
        con_key_ready();  // the resize taken, with the keys typed before it
        t.type("c");
        std::vector<std::uint16_t> want = {key::for_char('c')};
        if (r.kept) want.insert(want.begin(), {key::for_char('a'), key::for_char('b')});
        EXPECT_EQ(keys_until(key::for_char('c')), want);
        t.drain(20);
    }
}

TEST_F(TermOnPty, GivesTheModesBackAndLeavesTheCursorBelowThePage) {
    termios raw{};
    ASSERT_EQ(tcgetattr(t.slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u) << "raw while it runs";
    // Empties the output so far, so that the last comparison sees only what closing writes.
    t.drain();
    con_set_backend(nullptr);
    b->close();
    b = nullptr;
    termios after{};
    ASSERT_EQ(tcgetattr(t.slave, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_NE(after.c_lflag & ISIG, 0u);
    EXPECT_NE(after.c_iflag & ICRNL, 0u);
    EXPECT_NE(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.drain(), kRestore);
}

// Mouse reports a terminal sent before it took the reset of its modes are
// read and thrown away at the end, up to its answer to the status request
// that follows the reset: none is left for the shell to echo. The far side
// here sends them, and its answer, only once it has read the request.
TEST_F(TermOnPty, ClosingReadsTheMouseReportsOnTheirWayUpToTheStatusAnswer) {
    t.drain();
    std::thread terminal([this] {
        std::string seen;
        char buf[4096];
        pollfd p{t.master, POLLIN, 0};
        while (seen.find("\033[5n") == std::string::npos && poll(&p, 1, 10000) > 0) {
            ssize_t n = ::read(t.master, buf, sizeof buf);
            if (n <= 0) return;
            seen.append(buf, static_cast<std::size_t>(n));
        }
        t.type("\033[<0;5;5M\033[<0;5;5m\033[0n");
    });
    con_set_backend(nullptr);
    b->close();
    b = nullptr;
    terminal.join();
    EXPECT_EQ(unread(t.slave), "");
}

// Keys typed while the terminal is too small, and still unread when it grows
// back, come as typed blind; those typed once the page is in sight again do
// not.
TEST_F(TermOnPty, KeysWaitingWhenTheTerminalGrowsBackComeAsTypedBlind) {
    auto resize = [&](int cols, int rows) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ASSERT_EQ(ioctl(t.slave, TIOCSWINSZ, &ws), 0);
        raise(SIGWINCH);  // the pty is no controlling terminal here: no signal of its own
    };
    resize(40, 10);
    ASSERT_FALSE(b->device().fits());
    t.type("ab");
    t.arrived(2);
    resize(80, 25);
    std::vector<std::uint16_t> blind, shown;
    for (auto until = std::chrono::steady_clock::now() + kDeadline;
         blind.size() + shown.size() < 2 && std::chrono::steady_clock::now() < until;) {
        con_keys in = b->poll_keys(100);
        (in.shown ? shown : blind).insert((in.shown ? shown : blind).end(), in.keys.begin(), in.keys.end());
    }
    EXPECT_EQ(blind, (std::vector<std::uint16_t>{key::for_char('a'), key::for_char('b')}));
    EXPECT_TRUE(shown.empty()) << "keys typed too small came as seen";
    t.type("c");
    t.arrived(1);
    con_keys in = b->poll_keys(1000);
    EXPECT_TRUE(in.shown);
    EXPECT_EQ(in.keys, std::vector<std::uint16_t>{key::for_char('c')});
}

// A change of the page comes due while the count file, a FIFO whose reader
// takes nothing for now, cannot take more: it is shown then, not once the
// reader reads again.
TEST_F(TermOnPty, AChangeDueWhileAFifoIsFullIsShownWithoutWaitingForTheReader) {
    support::temp_dir dir("gub_fifo");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("fifo");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    int rd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(rd, 0);
    con_file_ptr f = con_open_file(path);
    ASSERT_TRUE(f);
    {
        // Full before the count file writes, so that its first write must wait.
        int fill = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fill, 0);
        const std::string chunk(4096, 'f');
        while (::write(fill, chunk.data(), chunk.size()) > 0) {
        }
        ::close(fill);
    }
    t.drain(50);
    con_show();
    put_c(10, 5, 'X', 0x1E);  // due a moment after the write begins
    // The reader waits for the change to be drawn (a minute at most), then reads everything.
    bool shown = false;
    std::thread reader([&] {
        std::string out;
        auto until = std::chrono::steady_clock::now() + kDeadline;
        while (out.find('X') == std::string::npos && std::chrono::steady_clock::now() < until)
            out += t.drain(50);
        shown = out.find('X') != std::string::npos;
        fcntl(rd, F_SETFL, 0);
        char buf[65536];
        while (::read(rd, buf, sizeof buf) > 0) {
        }
    });
    const std::string bytes(1 << 20, 'b');
    const con_piece piece{bytes.data(), bytes.size()};
    EXPECT_TRUE(f->write(std::span<const con_piece>(&piece, 1), bytes.size()));
    EXPECT_TRUE(f->close());
    reader.join();
    ::close(rd);
    EXPECT_TRUE(shown) << "the change was drawn only when the reader read again";
}

// The notice in the language of the command line's texts, by the locale
// (in the C locale English, though the terminal is asked about UTF-8), in
// the terminal's charset.
TEST(TermOnPtyAlone, ATooSmallTerminalGetsTheNotice) {
    struct notice_case {
        const char* lc_all;
        const char* first;
        const char* second;
    } cases[] = {
        {"C.UTF-8", "Терминал мал:", "40x10, нужно 80x25."},
        {"C", "Terminal too small:", "40x10, needs 80x25."},
    };
    const char* old = std::getenv("LC_ALL");
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    for (const notice_case& c : cases) {
        SCOPED_TRACE(c.lc_all);
        setenv("LC_ALL", c.lc_all, 1);
        pty t(40, 10);
        ASSERT_GE(t.slave, 0) << "no pseudo-terminal";
        con_backend& b = term_backend_on(t.slave, t.slave);
        ASSERT_TRUE(b.open());
        con_reset();
        con_set_backend(&b);
        con_show();
        std::string out = t.drain();
        con_set_backend(nullptr);
        b.close();
        term_backend_on(-1, -1);
        EXPECT_NE(out.find(std::string("\033[1;1H") + c.first + "\033[2;1H" + c.second), std::string::npos)
            << out;
    }
    if (saved) setenv("LC_ALL", saved->c_str(), 1);
    else unsetenv("LC_ALL");
    std::setlocale(LC_CTYPE, "C");
}

// In the background (continued by the shell, the terminal the shell's) and
// writing an ordinary file through the count stream, which never waits: the
// terminal goes away with no SIGHUP (ignored, as under nohup) and no error,
// only its hang-up (as BSD terminals report it). The program ends as by
// SIGHUP, seen where the stream lets the console look between batches. Here the program's
// side of the terminal is the pty's master, which reports its other side
// closed so, and the slave's foreground is another process group.
TEST(TermOnPtyAlone, AHangUpAloneEndsABackgroundWriteAsAHangUp) {
    pty t;
    ASSERT_GE(t.slave, 0) << "no pseudo-terminal";
    support::temp_dir dir("gub_bg");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("count.txt");
    const std::string slave_name = ptsname(t.master);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(t.slave);
        signal(SIGHUP, SIG_IGN);
        // The terminal's session, with the program in its foreground at the start.
        if (setsid() < 0) _exit(2);
        int own = ::open(slave_name.c_str(), O_RDWR);
        if (own < 0) _exit(2);
        con_backend& b = term_backend_on(t.master, t.master);
        if (!b.open()) _exit(3);
        con_set_backend(&b);
        // Another group takes the foreground; the program is continued behind it.
        pid_t other = fork();
        if (other == 0) {
            ::close(own);
            ::close(t.master);
            setpgid(0, 0);
            for (;;) poll(nullptr, 0, -1);
        }
        setpgid(other, other);
        if (tcsetpgrp(own, other) != 0) _exit(4);
        ::close(own);
        raise(SIGCONT);
        con_busy();
        count_stream f;
        if (f.attach(con_open_file(path)) != 0) _exit(5);
        if (::write(ready[1], &other, sizeof other) != sizeof other) _exit(6);
        const std::string bytes(4096, 'b');
        for (int i = 0; i < 2500; ++i) {
            if (f.write(bytes.data(), bytes.size()) != 0) _exit(7);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        _exit(8);  // still writing 5 s after the hang-up
    }
    ::close(ready[1]);
    pid_t other = -1;
    ASSERT_EQ(::read(ready[0], &other, sizeof other), static_cast<ssize_t>(sizeof other));
    ::close(ready[0]);
    ::close(t.slave);  // the last of the terminal's other side: it goes away
    t.slave = -1;
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (other > 0) ::kill(other, SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

namespace {

// The cleanup function takes no arguments, so the child hands it the descriptor through this
// global.
int g_cleanup_fd = -1;

void cleanup_marker() {  // async-signal-safe
    ssize_t r = ::write(g_cleanup_fd, "CLEANUP", 7);
    (void)r;
}

}  // namespace

TEST(TermOnPtyAlone, AFatalSignalRunsTheCleanupThenGivesTheTerminalBackAndEndsAsTheSignal) {
    pty t;
    ASSERT_GE(t.slave, 0) << "no pseudo-terminal";
    termios before{};
    ASSERT_EQ(tcgetattr(t.slave, &before), 0);
    // The child says when it runs, then waits until keys it will never read
    // have been typed.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        con_backend& b = term_backend_on(t.slave, t.slave);
        if (!b.open()) _exit(3);
        con_set_backend(&b);
        g_cleanup_fd = t.slave;
        con_set_fatal_cleanup(cleanup_marker);
        char c = 0;
        if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) _exit(5);
        raise(SIGTERM);
        _exit(4);  // not reached: the signal ends the program
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    t.type("echo typed ahead\r");
    t.arrived(17);  // on the child's side
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    std::string out = t.drain();
    std::size_t cleanup = out.find("CLEANUP"), restore = out.find(kRestore);
    ASSERT_NE(cleanup, std::string::npos) << "the cleanup did not run";
    ASSERT_NE(restore, std::string::npos) << "the terminal was not given back";
    EXPECT_LT(cleanup, restore) << "the cleanup runs before the terminal is given back";
    termios after{};
    ASSERT_EQ(tcgetattr(t.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(unread(t.slave), "") << "what the program never read is left for the shell";
}
