// The console on a POSIX terminal: raw mode on /dev/tty, the page drawn with
// VT/xterm sequences as differences against what the terminal shows, keys
// through the key decoder. No threads: the console hands over the page to
// show before every key wait and, during long work, now and then.

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "../backend.h"
#include "../cp866.h"
#include "key_decoder.h"

namespace {

constexpr int kIdlePollMs = 5;  // poll_keys(0) gives up the processor this long

// ---- State shared with the signal handlers --------------------------------
// Everything a handler touches is set up before the handlers are installed
// and is only read by them.
int g_fd = -1;
termios g_saved;                      // the modes found at start
volatile sig_atomic_t g_raw = 0;      // the terminal is in our modes
int g_pipe[2] = {-1, -1};             // self-pipe: SIGWINCH, SIGCONT
volatile sig_atomic_t g_winch = 0;
volatile sig_atomic_t g_cont = 0;
// The reset string (modes, cursor below the page); two buffers so that a
// handler never sees one half-written.
char g_reset[2][96];
std::size_t g_reset_len[2] = {0, 0};
volatile sig_atomic_t g_reset_cur = 0;

// Every signal whose default action ends the program (SIGKILL and SIGSTOP
// cannot be caught), so that none leaves the terminal in raw mode.
constexpr int kFatal[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGABRT, SIGSEGV,
                          SIGBUS,  SIGFPE,  SIGILL,  SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM,
                          SIGPROF, SIGXCPU, SIGXFSZ, SIGSYS,    SIGTRAP,
#ifdef SIGIO
                          SIGIO,
#endif
#ifdef SIGPWR
                          SIGPWR,
#endif
#ifdef SIGSTKFLT
                          SIGSTKFLT,
#endif
};
// The real-time signals as well.
bool is_fatal(int sig) {
    for (int f : kFatal)
        if (f == sig) return true;
    return sig >= SIGRTMIN && sig <= SIGRTMAX;
}
struct sigaction g_old[NSIG];
bool g_handled[NSIG] = {};

void write_all_raw(const char* p, std::size_t n) {  // async-signal-safe
    int tries = 0;
    while (n > 0) {
        ssize_t w = ::write(g_fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR && ++tries < 100) {
            continue;
        } else {
            return;
        }
    }
}

// Gives the terminal back: colours, cursor, auto-wrap, the cursor on the line
// below the page, then the saved modes. Async-signal-safe.
void restore_tty() {
    if (!g_raw) return;
    g_raw = 0;
    int i = g_reset_cur;
    write_all_raw(g_reset[i], g_reset_len[i]);
    tcsetattr(g_fd, TCSANOW, &g_saved);
}

void wake() {
    if (g_pipe[1] >= 0) {
        char c = 0;
        ssize_t r = ::write(g_pipe[1], &c, 1);
        (void)r;
    }
}

void on_fatal(int sig) {
    int e = errno;
    restore_tty();
    // The previous action again, and the signal once more: the exit status
    // (and a core dump) stay those of the signal.
    sigaction(sig, &g_old[sig], nullptr);
    raise(sig);
    errno = e;
}

void on_winch(int) {
    int e = errno;
    g_winch = 1;
    wake();
    errno = e;
}

void on_cont(int) {
    int e = errno;
    g_cont = 1;
    wake();
    errno = e;
}

void on_tstp(int) {
    int e = errno;
    restore_tty();
    struct sigaction dfl {}, mine {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &mine);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &s, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    g_cont = 1;
    wake();
    errno = e;
}

std::int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---- Colours ---------------------------------------------------------------
enum class colours { c8, c16, c256 };

colours colours_from_env() {
    const char* t = std::getenv("TERM");
    const char* ct = std::getenv("COLORTERM");
    std::string term = t ? t : "";
    std::string cterm = ct ? ct : "";
    if (cterm == "truecolor" || cterm == "24bit") return colours::c256;
    if (term.find("256col") != std::string::npos || term.find("direct") != std::string::npos)
        return colours::c256;
    for (const char* modern : {"xterm-kitty", "alacritty", "foot", "wezterm", "xterm-ghostty",
                               "contour", "iterm2"})
        if (term == modern) return colours::c256;
    for (const char* eight : {"screen", "linux", "vt", "ansi", "cons", "dumb", "sun", "pcansi"})
        if (term.compare(0, std::strlen(eight), eight) == 0) return colours::c8;
    return colours::c16;  // xterm, rxvt, tmux, putty and the like
}

// Nearest fixed xterm-256 entries to the CGA palette.
constexpr int kCga256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// CGA colour number -> ANSI colour number (red and blue swap places).
int ansi(int cga) { return (cga & 8) | ((cga & 1) << 2) | (cga & 2) | ((cga & 4) >> 2); }

// ---- Glyphs ----------------------------------------------------------------
struct glyph {
    char s[8];
    std::uint8_t len;
    bool acs;     // a character of the terminal's line-drawing set
    bool redo;    // the terminal may not advance by exactly one cell: reposition after it
};

// The line-drawing fallback for a locale that is not UTF-8 (VT100 set).
char acs_for(char32_t cp) {
    switch (cp) {
    case 0x2500: case 0x2550: return 'q';
    case 0x2502: case 0x2551: return 'x';
    case 0x250C: case 0x2552: case 0x2553: case 0x2554: return 'l';
    case 0x2510: case 0x2555: case 0x2556: case 0x2557: return 'k';
    case 0x2514: case 0x2558: case 0x2559: case 0x255A: return 'm';
    case 0x2518: case 0x255B: case 0x255C: case 0x255D: return 'j';
    case 0x251C: case 0x255E: case 0x255F: case 0x2560: return 't';
    case 0x2524: case 0x2561: case 0x2562: case 0x2563: return 'u';
    case 0x252C: case 0x2564: case 0x2565: case 0x2566: return 'w';
    case 0x2534: case 0x2567: case 0x2568: case 0x2569: return 'v';
    case 0x253C: case 0x256A: case 0x256B: case 0x256C: return 'n';
    case 0x2591: case 0x2592: case 0x2593: return 'a';
    case 0x2588: case 0x2580: case 0x2584: case 0x258C: case 0x2590: case 0x25A0: return '0';
    case 0x00B0: return 'f';
    case 0x2219: case 0x00B7: case 0x2022: return '~';
    default: return 0;
    }
}

// ---- The backend -------------------------------------------------------------
class term_backend final : public con_backend {
public:
    bool open() override;
    void close() override;

    void present(con_page page, const con_cursor& cursor) override;
    std::vector<std::uint16_t> poll_keys(int timeout_ms) override;
    void drop_input() override;
    [[noreturn]] void exit(int status) override;
    [[noreturn]] void interrupt() override;

private:
    void build_glyphs(bool utf8);
    void build_input_map(bool utf8);
    void enter_raw();
    void read_size();
    void prepare_reset();
    void handle_signals();
    void draw();
    void draw_notice();
    void put_sgr(std::uint8_t attr);
    void put_cup(int row, int col);
    void flush_out();
    // Reads what the terminal has; false when nothing was there. A hang-up
    // ends the program.
    bool read_input(std::vector<std::uint16_t>& keys);
    // read_input when input is waiting; false when none is.
    bool take_input(std::vector<std::uint16_t>& keys);
    [[noreturn]] void hang_up();

    bool active_ = false;
    colours colours_ = colours::c16;
    glyph glyphs_[256] = {};
    key_decoder dec_;
    termios raw_{};
    int cols_ = CON_COLS, rows_ = CON_ROWS;
    bool small_ = false;          // smaller than the page: the notice is shown
    bool notice_shown_ = false;
    bool shown_valid_ = false;    // shown_ is what the terminal has
    std::uint8_t shown_[CON_PAGE_BYTES] = {};
    std::uint8_t want_[CON_PAGE_BYTES] = {};  // the page last handed over
    con_cursor want_cur_;
    bool term_cursor_visible_ = true;
    int term_cx_ = -1, term_cy_ = -1;  // the terminal's cursor, -1 unknown
    int sgr_ = -1;                // attribute the terminal draws with, -1 unknown
    bool acs_on_ = false;
    std::string out_;
};

void term_backend::build_glyphs(bool utf8) {
    for (int b = 0; b < 256; ++b) {
        glyph& g = glyphs_[b];
        char32_t cp = cp866::to_unicode[b];
        if (cp == 0) cp = ' ';
        g.acs = false;
        g.redo = (b < 0x20 || b == 0x7F) && b != 0;  // the PC symbol glyphs
        if (cp < 0x80) {
            g.s[0] = static_cast<char>(cp);
            g.len = 1;
            continue;
        }
        if (utf8) {
            g.len = static_cast<std::uint8_t>(cp866::put_utf8(cp, g.s));
            continue;
        }
        // Another locale: its own form of the character if it has one,
        // else the terminal's line drawing, else '?'.
        std::mbstate_t st{};
        char buf[MB_LEN_MAX > 8 ? MB_LEN_MAX : 8];
        std::size_t n = std::wcrtomb(buf, static_cast<wchar_t>(cp), &st);
        bool ok = n != static_cast<std::size_t>(-1) && n > 0 && n < sizeof g.s;
        for (std::size_t i = 0; ok && i < n; ++i)
            if (static_cast<unsigned char>(buf[i]) < 0x20 || buf[i] == 0x7F) ok = false;
        if (ok && n == 1 && static_cast<unsigned char>(buf[0]) >= 0x80 &&
            static_cast<unsigned char>(buf[0]) < 0xA0)
            ok = false;  // C1 controls
        if (ok) {
            std::memcpy(g.s, buf, n);
            g.len = static_cast<std::uint8_t>(n);
            g.redo = true;
        } else if (char a = acs_for(cp)) {
            g.s[0] = a;
            g.len = 1;
            g.acs = true;
        } else {
            g.s[0] = '?';
            g.len = 1;
        }
    }
}

void term_backend::build_input_map(bool utf8) {
    // Input is decoded as UTF-8 unless the locale has a single-byte set
    // with characters above 7Fh (KOI8-R, CP1251, ...); in a plain ASCII
    // locale the terminal most likely sends UTF-8 all the same.
    if (utf8 || MB_CUR_MAX != 1) return;
    std::array<std::int16_t, 128> map;
    bool any = false;
    for (int b = 0x80; b < 0x100; ++b) {
        wchar_t wc = 0;
        std::mbstate_t st{};
        char c = static_cast<char>(b);
        std::size_t n = std::mbrtowc(&wc, &c, 1, &st);
        map[b - 0x80] = static_cast<std::int16_t>(
            n == 1 ? cp866::from_unicode(static_cast<char32_t>(wc)) : -1);
        if (n == 1) any = true;
    }
    if (any) dec_.set_single_byte(map);
}

void term_backend::enter_raw() {
    tcsetattr(g_fd, TCSANOW, &raw_);
    g_raw = 1;
}

void term_backend::read_size() {
    winsize ws{};
    if (ioctl(g_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        cols_ = ws.ws_col;
        rows_ = ws.ws_row;
    } else {
        cols_ = CON_COLS;
        rows_ = CON_ROWS;
    }
    small_ = cols_ < CON_COLS || rows_ < CON_ROWS;
    prepare_reset();
}

void term_backend::prepare_reset() {
    // The line the shell's prompt comes to: below the page, or below the notice.
    int last = small_ ? (rows_ < 3 ? rows_ : 3) : CON_ROWS;
    int next = 1 - g_reset_cur;
    int n = std::snprintf(g_reset[next], sizeof g_reset[next],
                          "\033[0m\033(B\033[?7h\033[%d;1H\r\n\033[?25h", last);
    g_reset_len[next] = n > 0 ? static_cast<std::size_t>(n) : 0;
    g_reset_cur = next;
}

bool term_backend::open() {
    std::setlocale(LC_CTYPE, "");
    bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        std::fprintf(stderr,
                     "gub_isp: no terminal to run on (/dev/tty: %s).\n"
                     "Start it from a terminal window or console.\n",
                     std::strerror(errno));
        return false;
    }
    if (tcgetattr(fd, &g_saved) != 0) {
        std::fprintf(stderr, "gub_isp: /dev/tty is not a terminal (%s).\n", std::strerror(errno));
        ::close(fd);
        return false;
    }
    g_fd = fd;
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;

    colours_ = colours_from_env();
    build_glyphs(utf8);
    build_input_map(utf8);

    raw_ = g_saved;
    raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                           ICRNL | IXON);
    raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw_.c_cflag |= CS8;
    raw_.c_cc[VMIN] = 1;
    raw_.c_cc[VTIME] = 0;

    read_size();

    // Handlers; a signal that was ignored at start stays ignored.
    static char altstack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altstack;
    ss.ss_size = sizeof altstack;
    sigaltstack(&ss, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!is_fatal(sig)) continue;
        struct sigaction sa {};
        sa.sa_handler = on_fatal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_ONSTACK;
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, &g_old[sig]);
        g_handled[sig] = true;
    }
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = on_winch;
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = on_cont;
    sigaction(SIGCONT, &sa, nullptr);
    struct sigaction old {};
    sigaction(SIGTSTP, nullptr, &old);
    if (old.sa_handler != SIG_IGN) {
        sa.sa_handler = on_tstp;
        sigaction(SIGTSTP, &sa, nullptr);
    }
    enter_raw();
    active_ = true;
    // Start on a clear screen: the first picture is drawn at the first wait.
    out_ = "\033[?25l\033[?7l\033[0m\033(B\033[H\033[2J";
    flush_out();
    term_cursor_visible_ = false;
    shown_valid_ = false;
    notice_shown_ = false;
    return true;
}

void term_backend::close() {
    if (!active_) return;
    active_ = false;
    restore_tty();
    for (int sig = 1; sig < NSIG; ++sig)
        if (g_handled[sig]) {
            sigaction(sig, &g_old[sig], nullptr);
            g_handled[sig] = false;
        }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, nullptr);
    sigaction(SIGCONT, &dfl, nullptr);
    sigaction(SIGWINCH, &dfl, nullptr);
}

void term_backend::flush_out() {
    if (out_.empty()) return;
    std::size_t off = 0;
    while (off < out_.size()) {
        ssize_t w = ::write(g_fd, out_.data() + off, out_.size() - off);
        if (w > 0) {
            off += static_cast<std::size_t>(w);
        } else if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (errno == EAGAIN) {
                pollfd p{g_fd, POLLOUT, 0};
                poll(&p, 1, 100);
            }
        } else {
            out_.clear();
            if (active_) hang_up();  // the terminal is gone
            return;
        }
    }
    out_.clear();
}

void term_backend::handle_signals() {
    if (g_cont) {
        g_cont = 0;
        // Continued after a stop: our modes again (only when in the
        // foreground, else the next read stops us again), then everything anew.
        if (tcgetpgrp(g_fd) == getpgrp()) {
            enter_raw();
            out_ += "\033[?25l\033[?7l";
            term_cursor_visible_ = false;
            g_winch = 1;
        } else {
            g_cont = 1;
        }
    }
    if (g_winch) {
        g_winch = 0;
        read_size();
        shown_valid_ = false;
        notice_shown_ = false;
        draw();
    }
}

void term_backend::put_cup(int row, int col) {
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "\033[%d;%dH", row + 1, col + 1);
    out_.append(buf, static_cast<std::size_t>(n));
}

void term_backend::put_sgr(std::uint8_t attr) {
    attr &= 0x7F;  // the blink bit is never shown
    if (sgr_ == attr) return;
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    char buf[64];
    int n = 0;
    switch (colours_) {
    case colours::c256:
        // Separate sequences: some terminals choke on combined ones.
        if (sgr_ < 0) n += std::snprintf(buf + n, sizeof buf - n, "\033[0m");
        if (sgr_ < 0 || (sgr_ & 0x0F) != fg)
            n += std::snprintf(buf + n, sizeof buf - n, "\033[38;5;%dm", kCga256[fg]);
        if (sgr_ < 0 || ((sgr_ >> 4) & 0x07) != bg)
            n += std::snprintf(buf + n, sizeof buf - n, "\033[48;5;%dm", kCga256[bg]);
        break;
    case colours::c16: {
        int f = ansi(fg);
        n = std::snprintf(buf, sizeof buf, "\033[0;%d;%dm", f < 8 ? 30 + f : 90 + f - 8,
                          40 + ansi(bg));
        break;
    }
    case colours::c8: {
        int f = ansi(fg);
        n = std::snprintf(buf, sizeof buf, "\033[0;%s%d;%dm", f >= 8 ? "1;" : "", 30 + (f & 7),
                          40 + ansi(bg));
        break;
    }
    }
    out_.append(buf, static_cast<std::size_t>(n));
    sgr_ = attr;
}

void term_backend::draw_notice() {
    out_ += "\033[?25l\033[0m\033(B\033[H\033[2J";
    term_cursor_visible_ = false;
    sgr_ = -1;
    acs_on_ = false;
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", cols_, rows_);
    const std::string lines[3] = {
        "Terminal too small:",
        std::string(size) + ", needs 80x25.",
        "Please enlarge it.",
    };
    for (int i = 0; i < 3 && i < rows_; ++i) {
        put_cup(i, 0);
        out_ += lines[i].substr(0, static_cast<std::size_t>(cols_));
    }
    term_cx_ = term_cy_ = -1;
    notice_shown_ = true;
}

// Brings the terminal up to the page: only the cells that differ, all in one
// write, the cursor hidden during the update.
void term_backend::draw() {
    if (!active_ || !g_raw) return;
    if (small_) {
        if (!notice_shown_) draw_notice();
        flush_out();
        return;
    }
    const con_cursor& cur = want_cur_;
    bool vis = cur.visible;
    bool full = !shown_valid_;
    if (!full && vis == term_cursor_visible_ &&
        (!vis || (cur.x == term_cx_ && cur.y == term_cy_)) &&
        std::memcmp(shown_, want_, sizeof shown_) == 0 && out_.empty())
        return;

    if (full) {
        out_ += "\033[0m\033(B\033[H\033[2J";
        sgr_ = -1;
        acs_on_ = false;
    }
    bool hidden = !term_cursor_visible_;
    int tx = term_cx_, ty = term_cy_;
    bool drew = false;
    for (int y = 0; y < CON_ROWS; ++y) {
        for (int x = 0; x < CON_COLS; ++x) {
            int i = (y * CON_COLS + x) * 2;
            std::uint8_t ch = want_[i], at = want_[i + 1];
            if (!full && shown_[i] == ch && shown_[i + 1] == at) continue;
            if (!hidden) {
                out_ += "\033[?25l";
                hidden = true;
            }
            if (tx != x || ty != y) put_cup(y, x);
            put_sgr(at);
            const glyph& g = glyphs_[ch];
            if (g.acs != acs_on_) {
                out_ += g.acs ? "\033(0" : "\033(B";
                acs_on_ = g.acs;
            }
            out_.append(g.s, g.len);
            shown_[i] = ch;
            shown_[i + 1] = at;
            drew = true;
            // With auto-wrap off the cursor stays on the last column.
            if (g.redo || x == CON_COLS - 1) tx = ty = -1;
            else { tx = x + 1; ty = y; }
        }
    }
    if (acs_on_) {
        out_ += "\033(B";
        acs_on_ = false;
    }
    shown_valid_ = true;
    if (vis) {
        if (drew || tx != cur.x || ty != cur.y || !term_cursor_visible_) put_cup(cur.y, cur.x);
        if (hidden) out_ += "\033[?25h";
        term_cx_ = cur.x;
        term_cy_ = cur.y;
    } else {
        if (!hidden) out_ += "\033[?25l";
        term_cx_ = tx;
        term_cy_ = ty;
    }
    term_cursor_visible_ = vis;
    flush_out();
}

void term_backend::present(con_page page, const con_cursor& cursor) {
    if (!active_) return;
    std::memcpy(want_, page.data(), sizeof want_);
    want_cur_ = cursor;
    handle_signals();
    draw();
}

bool term_backend::read_input(std::vector<std::uint16_t>& keys) {
    std::uint8_t buf[4096];
    ssize_t n = ::read(g_fd, buf, sizeof buf);
    if (n > 0) {
        dec_.feed(buf, static_cast<std::size_t>(n), now_ms(), keys);
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    hang_up();  // readable, yet no bytes: the terminal has gone away
}

bool term_backend::take_input(std::vector<std::uint16_t>& keys) {
    pollfd p{g_fd, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r < 0) {
        if (errno == EINTR || errno == EAGAIN) return false;
        hang_up();
    }
    if (r == 0) return false;
    if (p.revents & POLLNVAL) hang_up();
    return read_input(keys);
}

std::vector<std::uint16_t> term_backend::poll_keys(int timeout_ms) {
    std::vector<std::uint16_t> keys;
    if (!active_) return keys;
    bool paused = false;  // timeout 0: the short pause has been taken
    for (;;) {
        handle_signals();
        // Take what is there; with nothing there the decoder has seen silence
        // up to now (a lone Esc may be decided).
        if (!take_input(keys)) dec_.tick(now_ms(), keys);
        if (!keys.empty()) return keys;
        int t = dec_.wait_ms(now_ms());  // -1 when no key is half received
        if (timeout_ms == 0) {
            // Never wait for a key, but give up the processor for a few ms.
            if (paused) return keys;
            paused = true;
            if (t < 0 || t > kIdlePollMs) t = kIdlePollMs;
        }
        pollfd p[2] = {{g_fd, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
        int r = poll(p, g_pipe[0] >= 0 ? 2 : 1, t);
        if (r < 0 && errno != EINTR && errno != EAGAIN) hang_up();
        if (r > 0 && (p[1].revents & POLLIN)) {
            char drain[64];
            while (::read(g_pipe[0], drain, sizeof drain) > 0) {
            }
        }
    }
}

void term_backend::drop_input() {
    if (!active_) return;
    std::vector<std::uint16_t> thrown;
    for (int i = 0; i < 64 && take_input(thrown); ++i) {
    }
    // A key whose bytes are still on the way is thrown away when it is complete.
    dec_.drop_pending();
}

void term_backend::exit(int status) {
    close();
    std::exit(status);
}

void term_backend::interrupt() {
    close();
    std::fflush(nullptr);
    signal(SIGINT, SIG_DFL);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
    raise(SIGINT);
    std::_Exit(128 + SIGINT);
}

void term_backend::hang_up() {
    // Nothing more can be shown; give back what can be given back and end as
    // a program whose terminal hung up ends.
    active_ = false;
    restore_tty();
    signal(SIGHUP, SIG_DFL);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGHUP);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
    raise(SIGHUP);
    std::_Exit(128 + SIGHUP);
}

}  // namespace

con_backend& con_platform_backend() {
    static term_backend backend;
    return backend;
}
