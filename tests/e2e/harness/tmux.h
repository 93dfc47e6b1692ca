// SPDX-License-Identifier: MIT
// End-to-end harness: a program run in a private tmux server, driven with
// keys and read back as a grid of cells.
//
// Each session has its own server, whose socket lies in the session's own
// temporary directory, so sessions of tests running in parallel never meet. The
// command runs under a small sh wrapper that records `stty -g` before and
// after it, the program's pid and its exit status (as sh reports it: 128 + n
// for a program killed by signal n) in that directory, then prints
// "[exit STATUS]" where the terminal's cursor stands and keeps the pane
// alive (so that the terminal state after the program can be looked at)
// until release().
//
// At its end the program leaves its last picture on the screen and puts the
// cursor on the line below it; on a 25-row pane the picture therefore moves
// up one row (its top row into the history) and "[exit N]" stands on the
// bottom row. last_page() reads that picture back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace e2e {

using namespace std::chrono_literals;
using duration = std::chrono::milliseconds;

// How long a test waits for a state it needs before it fails, saying what
// it saw: long enough for a machine under a full load of other work. A test
// that passes waits only as long as the program takes.
constexpr duration kDeadline = 60s;

// One cell of a captured pane, as tmux keeps it.
struct cell {
    std::string ch = " ";  // the character, UTF-8
    // Colours: -1 the terminal's default; 0..7 from SGR 30-37/40-47; 8..15
    // from SGR 90-97/100-107; 0..255 from 38;5;n / 48;5;n; 0x1000000 | rgb
    // from 38;2;r;g;b.
    int fg = -1, bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool operator==(const cell&) const = default;
};

// One colour of the CGA palette and how a terminal is told to show it.
struct cga_colour {
    const char* name;
    int r, g, b;
    int xterm256;  // the nearest entry of the 256-colour palette
    int ansi;      // 0..15: SGR 30-37 for 0..7, 90-97 for 8..15
};
extern const cga_colour kCgaPalette[16];

// The CGA colour number (0..15) a cell's colour stands for, as the console
// draws it (256-colour entries, 16 ANSI colours, or 8 colours with bold for
// the bright foregrounds); -1 when it is none of them.
int cga_fg(const cell& c);
int cga_bg(const cell& c);
// The attribute byte bg * 16 + fg, or -1.
int cga_attr(const cell& c);

struct screen {
    int cols = 0, rows = 0;
    std::vector<cell> cells;  // row by row
    int cursor_x = 0, cursor_y = 0;
    bool cursor_visible = false;

    const cell& at(int x, int y) const { return cells[static_cast<std::size_t>(y * cols + x)]; }
    std::string text(int y) const;                  // row y as UTF-8
    std::string text(int x0, int x1, int y) const;  // columns x0..x1 of row y
    // The first row (from `from`) whose text contains s, or -1.
    int find_row(const std::string& s, int from = 0) const;
    bool contains(const std::string& s) const { return find_row(s) >= 0; }
    std::string dump() const;  // every row as text, for failure messages
    bool operator==(const screen&) const = default;
};

// The row of the "[exit N]" line the wrapper prints after the program, or -1.
int exit_line(const screen& s);

// Parses the output of `capture-pane -p -e -N` into cells.
screen parse_capture(const std::string& out, int cols);

struct options {
    std::string term = "tmux-256color";  // the TERM the program sees
    std::string lang = "C.UTF-8";        // LC_ALL of the program
    int cols = 80, rows = 25;
    std::string workdir;           // the program's directory; default the session's
    std::vector<std::string> env;  // more NAME=value for the program
    std::string before_exec;       // shell commands run just before exec
    std::string wrapper;           // a command the program runs under (luit ...)
};

class session {
public:
    // Starts `command` (a shell command line, run with exec, so redirections
    // may follow the program) in a new tmux server.
    explicit session(const std::string& command, options opt = {});
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // Whether tmux can be run at all.
    static bool available();
    // A word quoted for sh.
    static std::string quote(const std::string& s);

    // send-keys with key names ("Enter", "Up", "C-c", "M-b", "F1", "x" ...).
    void keys(std::initializer_list<std::string> names) const;
    void keys(const std::vector<std::string>& names) const;
    // send-keys -l: text typed literally (UTF-8).
    void type(const std::string& text) const;
    // send-keys -H: raw bytes.
    void bytes(const std::string& raw) const;
    // Pastes text as a terminal pastes a selection (paste-buffer -p): between
    // the marks of bracketed paste where the program has turned it on, each
    // line end as CR.
    void paste(const std::string& text) const;

    // One picture of the pane: the visible screen, or the history as well,
    // and the cursor as it stood at that same moment (both taken in one
    // command of the tmux server, between two reads of the pane's output).
    screen capture(bool with_history = false) const;
    // After the program has ended: its last picture, the `rows` rows above
    // the wrapper's "[exit N]" line (history included). The cursor of that
    // picture cannot be seen any more: cursor_x, cursor_y are -1 and
    // cursor_visible false. Empty when there is no such line yet.
    std::optional<screen> last_page(int rows = 25) const;
    // Polls until two pictures in a row agree, or the deadline passes.
    screen settle(duration deadline = kDeadline) const;
    // Polls until pred holds for a settled picture; the last picture in *last.
    bool wait_for(const std::function<bool(const screen&)>& pred, duration deadline = kDeadline,
                  screen* last = nullptr) const;
    bool wait_for_text(const std::string& s, duration deadline = kDeadline, screen* last = nullptr) const;
    // Polls until pred holds for a picture, settled or not: for a screen that
    // changes all the time (a write under way). The last picture in *last.
    bool poll_for(const std::function<bool(const screen&)>& pred, duration deadline = kDeadline,
                  screen* last = nullptr) const;
    // After the program has ended: the pane once the wrapper's "[exit N]"
    // stands on it or in its history, anywhere in a row (so that everything
    // the program wrote before it has been drawn) and it has settled;
    // nullopt when it has not come by the deadline.
    std::optional<screen> after_exit(duration deadline = kDeadline) const;

    void resize(int cols, int rows) const;

    // The program's pid (waits for the wrapper to record it); -1 if never.
    pid_t pid(duration deadline = kDeadline) const;
    // Sends a signal to the program.
    void signal(int sig) const;
    // Waits until the program has ended; false at the deadline.
    bool wait_exit(duration deadline = kDeadline) const;
    // Exit status as sh reports it, once the program has ended.
    std::optional<int> status() const;
    std::string stty_before() const;
    std::string stty_after() const;

    // Lets the wrapper end, so that the pane dies.
    void release() const;
    bool pane_dead() const;
    int pane_dead_status() const;

    // A tmux format of the pane (display-message -p), e.g. "#{cursor_flag}".
    std::string format(const std::string& fmt) const;
    // The session's temporary directory.
    const std::string& dir() const { return dir_; }
    // The terminal modes of the pane's tty now (stty -g on it).
    std::string stty_now() const;

    // Runs tmux on this session's server; its standard output.
    std::string tmux(const std::vector<std::string>& args, int* status = nullptr) const;

private:
    std::string read_file(const std::string& name) const;

    support::temp_dir tmp_{"gub-e2e"};
    std::string dir_;
    std::string socket_;
    pid_t watchdog_ = -1;
    bool started_ = false;
};

// Runs argv (argv[0] looked up in PATH) and returns its exit status and
// standard output; stdin from /dev/null. extra_env entries NAME=value are set.
struct run_result {
    int status = -1;  // as from waitpid
    std::string out;
};
run_result run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {});

}  // namespace e2e

// Skips a test where tmux cannot be run.
#define SKIP_WITHOUT_TMUX() \
    if (!::e2e::session::available()) GTEST_SKIP() << "tmux is not installed"
