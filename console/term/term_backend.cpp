// SPDX-License-Identifier: MIT
// The console on a POSIX terminal: the glue between the console's backend
// interface and the terminal's parts (tty, signals, screen writer, key
// decoder). No threads: the console hands over the page to show before every
// key wait and, during long work, now and then (con_busy, which the count
// stream calls between batches); a write to a slow destination waits
// together with the terminal and the signals, and lets the console look
// after them after each wait.
#include "console/term/term_backend.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/locale_text.h"
#include "console/term/clock.h"
#include "console/term/key_decoder.h"
#include "console/term/posix_file.h"
#include "console/term/screen_writer.h"
#include "console/term/signals.h"
#include "console/term/terminal_locale.h"
#include "console/term/terminfo.h"
#include "console/term/tty.h"

namespace {

// The longest the end of the program waits for the rest of a paste under way.
constexpr int kPasteDrainMs = 5000;
// While the terminal is the shell's (the program in the background), the
// program looks this often whether it has come to the foreground: the shell
// brings a running job there without a signal.
constexpr int kForegroundCheckMs = 50;
// At a key wait in the background the program stops itself as a read would;
// where that does not stop it, it tries again after this long.
constexpr int kStopRetryMs = 100;

// Also the watch of the count file's writes.
class term_backend final : public con_backend, private posix_file::watch {
public:
    // Runs on the given descriptors instead of /dev/tty (in < 0: /dev/tty).
    void use_fds(int in, int out) {
        in_ = in;
        out_fd_ = out;
    }

    bool open() override;
    void close() override;
    con_device device() override;
    void present(con_page page, const con_cursor& cursor) override;
    void show_lines(const std::vector<std::string>& lines) override;
    con_language language() override { return language_; }
    con_keys poll_keys(int timeout_ms) override;
    void drop_input() override;
    // In the terminal's character set, as the user types and reads them.
    bool file_name(const char* cp866_name, std::string& out) override {
        return charset::file_system_name(cp866_name, out);
    }
    // The count file: never the terminal itself (/dev/tty, its /dev/pts
    // name, ...); a FIFO or pipe is written without blocking, and its waits
    // watch the terminal as well.
    con_file_ptr open_file(const std::string& path) override {
        posix_file::options how;
        how.terminal[0] = tty::in_fd();
        how.terminal[1] = tty::out_fd();
        how.watching = this;
        return posix_file::open(path, how);
    }
    [[noreturn]] void interrupt() override;

private:
    // The console looks at what happened while the write went on.
    void progress() override { con_busy(); }
    // Waits until fd can take more bytes, a key or a signal has come, or a
    // change of the page is due to be shown.
    void wait_writable(int fd) override;

    void read_size();
    // Acts on a stop and continue, on the foreground regained and on
    // resizes; true when the terminal's picture was lost (and is to be drawn
    // anew).
    bool handle_signals();
    // The terminal in the program's modes again, the picture to be drawn anew.
    void take_terminal();
    bool can_draw() const { return active_ && tty::is_raw(); }
    void flush_out();
    // Reads what the terminal has; false when nothing was there. A hang-up
    // ends the program.
    bool read_input(con_keys& in);
    // read_input when input is waiting; false when none is.
    bool take_input(con_keys& in);
    [[noreturn]] void hang_up();
    // Reads the rest of a paste under way and throws it away.
    void drain_paste();

    int in_ = -1, out_fd_ = -1;
    bool active_ = false;
    terminal_locale locale_;
    charset::output_table glyphs_{};
    screen::target target_;
    con_language language_ = con_language::english;
    screen::shown shown_;
    key_decoder dec_;
    std::vector<std::uint16_t> typed_ahead_;  // keys typed while the terminal was asked
    con_device device_;
    con_keys blind_;  // typed while the terminal was small, not handed over yet
    std::string out_;
    std::int64_t stop_tried_ = -kStopRetryMs;  // when the program last stopped itself for input
};

term_backend g_backend;

bool term_backend::open() {
    // Nothing is drawn on a terminal that cannot place the cursor as the
    // program does.
    term_caps caps = read_term_caps(std::getenv("TERM"));
    if (!caps.missing.empty()) {
        std::fprintf(stderr,
                     "gub_isp: %s.\n"
                     "It needs a terminal that places the cursor anywhere on the screen with ANSI\n"
                     "(VT100) sequences: start it in a terminal window (xterm, GNOME Terminal,\n"
                     "tmux, screen, ...) or on the console, with TERM set to that terminal's name.\n",
                     caps.missing.c_str());
        return false;
    }
    if (!(in_ < 0 ? tty::open_controlling() : tty::open_fds(in_, out_fd_))) return false;

    target_.colour_mode =
        screen::colours_to_use(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"),
                               caps.known ? std::optional<int>(caps.colours) : std::nullopt);
    target_.underline = caps.underline;
    term_signals::apply_policy();
    term_signals::install(tty::restore);
    // Started in the background: stopped (as a read would be) until the shell
    // brings the program to the foreground, whose modes are the ones to give
    // back.
    while (!tty::in_foreground()) {
        if (!term_signals::stop_for_input()) poll(nullptr, 0, kStopRetryMs);
        term_signals::take_continue();
    }
    tty::save_modes();
    read_size();
    tty::enter_raw();
    active_ = true;
    // The character set (in the C locale the terminal is asked first).
    locale_.settle(tty::in_fd(), tty::out_fd(), caps.acsc);
    glyphs_ = locale_.chars().output();
    target_.glyphs = &glyphs_;
    // The command line's language; where it is Russian, the locale's set,
    // which the terminal is spoken to in, holds the letters.
    language_ = con_locale_russian() ? con_language::russian : con_language::english;
    dec_.reset();
    locale_.configure(dec_);
    typed_ahead_.clear();
    std::string typed = locale_.take_typed_ahead();
    if (!typed.empty())
        dec_.feed(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size(), term_clock::now_ms(),
                  typed_ahead_);
    // Start on a clear screen: the first picture is drawn at the first wait.
    out_ = std::string("\033[?25l") + tty::kModes + "\033[0m\033(B\033[H\033[2J";
    flush_out();
    shown_ = screen::shown{};
    shown_.cursor_visible = false;
    ++device_.epoch;
    return true;
}

void term_backend::close() {
    if (!active_) return;
    // The rest of a paste the terminal is still sending was meant for the
    // program; after it the shell would take it as typed.
    drain_paste();
    active_ = false;
    tty::restore();
    term_signals::uninstall();
    tty::close();
}

void term_backend::read_size() {
    if (!tty::size(device_.cols, device_.rows)) {
        device_.cols = CON_COLS;
        device_.rows = CON_ROWS;
    }
    // The line the shell's prompt comes to: below the page, or below the notice.
    tty::set_prompt_row(!device_.fits() ? (device_.rows < 3 ? device_.rows : 3) : CON_ROWS);
}

void term_backend::flush_out() {
    if (out_.empty()) return;
    // A stop waits until the picture is written whole: its restore must not
    // land inside a sequence, nor the rest of the picture on the shell's screen.
    sigset_t stops = term_signals::stops(), before;
    sigprocmask(SIG_BLOCK, &stops, &before);
    bool ok = tty::write_all(out_.data(), out_.size());
    sigprocmask(SIG_SETMASK, &before, nullptr);
    out_.clear();
    if (!ok && active_) hang_up();  // the terminal is gone
}

void term_backend::take_terminal() {
    tty::enter_raw();
    out_ += "\033[?25l";
    out_ += tty::kModes;
    shown_.cursor_visible = false;
    term_signals::note_resize();
}

bool term_backend::handle_signals() {
    if (term_signals::take_continue()) {
        // Continued after a stop: in the background the terminal is the
        // shell's, which has put its own modes back; in the foreground it is
        // ours again, whatever the shell left in it.
        tty::let_go();
    }
    if (!tty::is_raw() && tty::in_foreground()) take_terminal();
    if (term_signals::take_resize()) {
        bool was_small = !device_.fits();
        read_size();
        if (was_small && device_.fits()) {
            // What is waiting now was typed while the terminal was small.
            for (int i = 0; i < 64 && take_input(blind_); ++i) {
            }
            dec_.drop_pending();
        }
        shown_.valid = false;
        ++device_.epoch;
        return true;
    }
    return false;
}

con_device term_backend::device() {
    if (active_) handle_signals();
    return device_;
}

// Brings the terminal up to the page, all in one write.
void term_backend::present(con_page page, const con_cursor& cursor) {
    if (!can_draw() || !device_.fits()) return;
    screen::draw(shown_, page, cursor, target_, out_);
    flush_out();
}

void term_backend::show_lines(const std::vector<std::string>& lines) {
    if (!can_draw()) return;
    screen::draw_notice(shown_, lines, target_, out_);
    flush_out();
}

bool term_backend::read_input(con_keys& in) {
    std::uint8_t buf[4096];
    ssize_t n = ::read(tty::in_fd(), buf, sizeof buf);
    if (n > 0) {
        std::size_t len = locale_.drop_late_report(buf, static_cast<std::size_t>(n));
        dec_.feed(buf, len, term_clock::now_ms(), in);
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    hang_up();  // readable, yet no bytes: the terminal has gone away
}

bool term_backend::take_input(con_keys& in) {
    // The terminal's input is the shell's while the terminal is: reading it
    // from the background would stop the program. Only a hang-up is looked for.
    bool mine = tty::is_raw();
    pollfd p{tty::in_fd(), static_cast<short>(mine ? POLLIN : 0), 0};
    int r = poll(&p, 1, 0);
    if (r < 0) {
        if (errno == EINTR || errno == EAGAIN) return false;
        hang_up();
    }
    if (r == 0) return false;
    if (p.revents & POLLNVAL) hang_up();
    if (!mine) {
        if (p.revents & (POLLHUP | POLLERR)) hang_up();
        return false;
    }
    return read_input(in);
}

con_keys term_backend::poll_keys(int timeout_ms) {
    con_keys in;
    if (!active_) return in;
    if (!typed_ahead_.empty()) {
        in.shown = device_.fits();
        in.keys.swap(typed_ahead_);
        return in;
    }
    const std::int64_t deadline = timeout_ms < 0 ? -1 : term_clock::now_ms() + timeout_ms;
    for (;;) {
        // A lost picture is drawn anew before anything else.
        if (handle_signals()) return in;
        if (!blind_.empty()) {
            con_keys blind = std::exchange(blind_, {});
            blind.shown = false;
            return blind;
        }
        // Take what is there; with nothing there the decoder has seen silence
        // up to now (a lone Esc may be decided). While the terminal is small
        // the keys are typed blind.
        in.shown = device_.fits();
        if (!take_input(in)) dec_.tick(term_clock::now_ms(), in);
        if (!in.empty()) return in;
        std::int64_t now = term_clock::now_ms();
        if (deadline >= 0 && now >= deadline) return in;
        bool mine = tty::is_raw();
        int t = mine ? dec_.wait_ms(now)
                     : kStopRetryMs;  // -1 when no key is half received and no paste under way
        if (!mine) {
            // In the background no key can come: stopped as a read would be,
            // until the shell brings the program back to the foreground.
            if (now - stop_tried_ >= kStopRetryMs) {
                stop_tried_ = now;
                if (term_signals::stop_for_input()) continue;
            }
            t = static_cast<int>(kStopRetryMs - (now - stop_tried_));
        }
        if (deadline >= 0) {
            auto left = static_cast<int>(deadline - now);
            if (t < 0 || t > left) t = left;
        }
        int wake = term_signals::wake_fd();
        pollfd p[2] = {{wake, POLLIN, 0}, {tty::in_fd(), static_cast<short>(mine ? POLLIN : 0), 0}};
        int r = poll(p, 2, t);
        if (r < 0 && errno != EINTR && errno != EAGAIN) hang_up();
        if (r > 0 && (p[0].revents & POLLIN)) term_signals::drain_wake();
        if (!mine && (p[1].revents & (POLLHUP | POLLERR | POLLNVAL))) hang_up();
    }
}

void term_backend::wait_writable(int fd) {
    int t = con_busy_wait_ms();
    bool mine = tty::is_raw();
    if (!mine && (t < 0 || t > kForegroundCheckMs)) t = kForegroundCheckMs;
    int wake = term_signals::wake_fd();
    pollfd p[3] = {
        {fd, POLLOUT, 0}, {wake, POLLIN, 0}, {tty::in_fd(), static_cast<short>(mine ? POLLIN : 0), 0}};
    int r = poll(p, 3, t);
    if (r < 0 && errno != EINTR && errno != EAGAIN) hang_up();
    if (r > 0 && (p[1].revents & POLLIN)) term_signals::drain_wake();
    // A hang-up of the terminal is taken by the progress that follows; in
    // the background nothing reads it, so it is taken here.
    if (!mine && (p[2].revents & (POLLHUP | POLLERR | POLLNVAL))) hang_up();
}

void term_backend::drop_input() {
    if (!active_) return;
    handle_signals();
    con_keys thrown;
    typed_ahead_.clear();
    blind_ = {};
    for (int i = 0; i < 64 && take_input(thrown); ++i) {
    }
    // A key whose bytes are still on the way is thrown away when it is complete.
    dec_.drop_pending();
}

void term_backend::drain_paste() {
    dec_.drop_pending();
    if (!tty::is_raw()) return;  // in the background the input is the shell's
    std::vector<std::uint16_t> thrown;
    const std::int64_t until = term_clock::now_ms() + kPasteDrainMs;
    for (std::int64_t now = term_clock::now_ms(); dec_.in_paste() && now < until;
         now = term_clock::now_ms()) {
        // The decoder's wait ends when a paste whose end mark is lost is over.
        int t = dec_.wait_ms(now);
        if (t < 0 || t > until - now) t = static_cast<int>(until - now);
        pollfd p{tty::in_fd(), POLLIN, 0};
        int r = poll(&p, 1, t);
        if (r < 0 && errno != EINTR) return;
        if (r <= 0) {
            dec_.tick(term_clock::now_ms(), thrown);
            continue;
        }
        std::uint8_t buf[4096];
        ssize_t n = ::read(tty::in_fd(), buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;  // the terminal has gone
        if (n > 0) dec_.feed(buf, static_cast<std::size_t>(n), term_clock::now_ms(), thrown);
    }
}

void term_backend::interrupt() {
    close();
    std::fflush(nullptr);
    term_signals::end_by(SIGINT);
}

void term_backend::hang_up() {
    // Nothing more can be shown; give back what can be given back and end as
    // a program whose terminal hung up ends.
    active_ = false;
    tty::restore();
    term_signals::end_by(SIGHUP);
}

}  // namespace

con_backend& con_platform_backend() { return g_backend; }

con_backend& term_backend_on(int in, int out) {
    g_backend.use_fds(in, out);
    return g_backend;
}
