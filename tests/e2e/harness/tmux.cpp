// SPDX-License-Identifier: MIT
#include "tests/e2e/harness/tmux.h"

#include "tests/support/process.h"
#include "tests/support/utf8.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Runs a command in a private tmux server and reads its pane back as a grid of coloured cells. The
// session constructor writes two shell scripts into a temporary directory, starts the server on a
// socket there and leaves a watchdog process; later keys, queries and captures each go through a
// short-lived tmux client started by run(). parse_capture() turns a captured pane into a screen,
// on which the waiting methods poll until a deadline. Scripts and methods share state through
// small files in that directory: the scripts write pid, status and the stty modes, and release()
// writes the file that lets the wrapper end.
extern char** environ;

namespace e2e {

namespace {

constexpr const char* kSession = "e2e";
// Each capture costs a tmux client process, so the waits that use this interval do not spin.
constexpr auto kPollInterval = 40ms;

// Gives the palette index 0..15, or -1 for the default colour and for colours outside the palette.
// Values below 16 are compared as ANSI numbers, the rest as xterm-256 entries: 4 gives 1 (blue), 4
// in bold becomes 12 and gives 9 (light blue), 130 gives 6 (brown).
int cga_of(int c, bool bold_bright) {
    if (c < 0) return -1;
    if (c < 8 && bold_bright) c += 8;  // eight colours: a bright foreground is its dark one in bold
    for (int i = 0; i < 16; ++i)
        if (c >= 16 ? c == kCgaPalette[i].xterm256 : c == kCgaPalette[i].ansi) return i;
    return -1;
}

// The VT100 line-drawing set, as tmux reports it between SO and SI.
const char* acs_char(char c) {
    switch (c) {
    case 'j': return "┘";
    case 'k': return "┐";
    case 'l': return "┌";
    case 'm': return "└";
    case 'n': return "┼";
    case 'q': return "─";
    case 't': return "├";
    case 'u': return "┤";
    case 'v': return "┴";
    case 'w': return "┬";
    case 'x': return "│";
    case 'a': return "▒";
    case '0': return "█";
    case 'f': return "°";
    case '~': return "·";
    case '`': return "◆";
    // Null tells parse_capture() to keep the byte as it came.
    default: return nullptr;
    }
}

// Changes only the attributes that the list names; unknown codes are ignored. "1;38;5;19" becomes
// 1, 38, 5, 19: bold is set, then the foreground becomes 19.
void apply_sgr(const std::string& params, cell& a) {
    std::vector<int> p;
    {
        std::string cur;
        // The added ';' closes the last number. It also turns an empty list into a single 0, so
        // that ESC[m resets just as ESC[0m does.
        for (char c : params + ";") {
            if (c == ';' || c == ':') {
                p.push_back(cur.empty() ? 0 : std::atoi(cur.c_str()));
                cur.clear();
            } else {
                cur += c;
            }
        }
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        int v = p[i];
        if (v == 0) {
            // Assigning a fresh cell would wipe the character too, and a reset concerns attributes
            // only.
            std::string ch = a.ch;
            a = cell{};
            a.ch = ch;
        } else if (v == 1) a.bold = true;
        else if (v == 5 || v == 6) a.blink = true;
        else if (v == 4) a.underline = true;
        else if (v == 7) a.reverse = true;
        else if (v == 22) a.bold = false;
        else if (v == 24) a.underline = false;
        else if (v == 25) a.blink = false;
        else if (v == 27) a.reverse = false;
        else if (v >= 30 && v <= 37) a.fg = v - 30;
        else if (v == 39) a.fg = -1;
        else if (v >= 40 && v <= 47) a.bg = v - 40;
        else if (v == 49) a.bg = -1;
        else if (v >= 90 && v <= 97) a.fg = 8 + v - 90;
        else if (v >= 100 && v <= 107) a.bg = 8 + v - 100;
        else if (v == 38 || v == 48) {
            // The numbers of a complete colour must be skipped, or the 5 in "38;5;19" would be
            // taken as blink. An incomplete colour leaves the default, -1.
            int col = -1;
            if (i + 2 < p.size() && p[i + 1] == 5) {
                col = p[i + 2];
                i += 2;
            } else if (i + 4 < p.size() && p[i + 1] == 2) {
                // Bit 24 marks a direct RGB value and keeps it apart from a palette number:
                // 0,0,170 is stored as 0x10000AA, not as entry 170. cga_of() finds no match for
                // such a value and gives -1.
                col = 0x1000000 | (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];
                i += 4;
            }
            (v == 38 ? a.fg : a.bg) = col;
        }
    }
}

// TMUX and TMUX_PANE would tell the child that it runs inside an outer tmux, as when the tests are
// started from a pane. LC_ALL overrides the other LC_ variables, so those may stay.
std::vector<std::string> child_env(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        std::string name = s.substr(0, s.find('='));
        if (name == "TMUX" || name == "TMUX_PANE" || name == "LC_ALL" || name == "LANG") continue;
        env.push_back(s);
    }
    env.push_back("LC_ALL=C.UTF-8");  // tmux must run in UTF-8
    for (const auto& x : extra) env.push_back(x);
    return env;
}

// A file that is missing gives "", which pid() and status() take as "not written yet".
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Creates or truncates the file, even for an empty text, which is all that release() needs. Throws
// when the file cannot be opened.
void spit(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

// The CGA palette: the RGB of each colour, the xterm-256 entry nearest to it
// (6x6x6 cube levels 0, 95, 135, 175, 215, 255 from entry 16; greys 8, 18,
// .. 238 from entry 232) and its ANSI number (SGR 30-37, 90-97), where red
// and blue trade places.
// clang-format off
const cga_colour kCgaPalette[16] = {
    {"black", 0x00, 0x00, 0x00, 16, 0},         {"blue", 0x00, 0x00, 0xAA, 19, 4},
    {"green", 0x00, 0xAA, 0x00, 34, 2},         {"cyan", 0x00, 0xAA, 0xAA, 37, 6},
    {"red", 0xAA, 0x00, 0x00, 124, 1},          {"magenta", 0xAA, 0x00, 0xAA, 127, 5},
    {"brown", 0xAA, 0x55, 0x00, 130, 3},        {"light grey", 0xAA, 0xAA, 0xAA, 248, 7},
    {"dark grey", 0x55, 0x55, 0x55, 240, 8},    {"light blue", 0x55, 0x55, 0xFF, 63, 12},
    {"light green", 0x55, 0xFF, 0x55, 83, 10},  {"light cyan", 0x55, 0xFF, 0xFF, 87, 14},
    {"light red", 0xFF, 0x55, 0x55, 203, 9},    {"light magenta", 0xFF, 0x55, 0xFF, 207, 13},
    {"yellow", 0xFF, 0xFF, 0x55, 227, 11},      {"white", 0xFF, 0xFF, 0xFF, 231, 15},
};
// clang-format on

int cga_fg(const cell& c) { return cga_of(c.fg, c.bold); }
// Bold brightens the foreground alone, so it is not passed on for the background.
int cga_bg(const cell& c) { return cga_of(c.bg, false); }
// Builds a text-mode attribute byte: yellow on blue is 1 * 16 + 14 = 0x1E. The result is -1 when
// either colour is the default or not in the palette, and for backgrounds 8..15, because bit 7 of
// the byte means blink. The cell's own blink flag does not enter the result; callers look at it
// separately.
int cga_attr(const cell& c) {
    int f = cga_fg(c), b = cga_bg(c);
    if (f < 0 || b < 0 || b > 7) return -1;
    return b * 16 + f;
}

// Both ends are inclusive, and x1 is cut to the last column. The string is UTF-8, so its length in
// bytes can exceed the number of columns.
std::string screen::text(int x0, int x1, int y) const {
    std::string s;
    for (int x = x0; x <= x1 && x < cols; ++x) s += at(x, y).ch;
    return s;
}

std::string screen::text(int y) const { return text(0, cols - 1, y); }

// Rows are searched one at a time, so text that wraps onto the next row is not found.
int screen::find_row(const std::string& s, int from) const {
    for (int y = from; y < rows; ++y)
        if (text(y).find(s) != std::string::npos) return y;
    return -1;
}

std::string screen::dump() const {
    std::string s;
    for (int y = 0; y < rows; ++y) s += text(y) + "\n";
    s += "cursor " + std::to_string(cursor_x) + "," + std::to_string(cursor_y) +
         (cursor_visible ? " visible\n" : " hidden\n");
    return s;
}

// Walks the bytes once with two pieces of state, the attributes in force and the line-drawing
// switch. A printable character becomes a cell with the current attributes, and a newline closes
// the row. Rows are counted as they close; the cursor fields are left to the caller.
screen parse_capture(const std::string& out, int cols) {
    screen sc;
    sc.cols = cols;
    cell attr;  // the attributes in force; tmux carries them across lines
    bool acs = false;
    std::vector<cell> row;
    auto end_row = [&] {
        // Short rows are padded and long ones cut, so that cells always holds rows * cols entries.
        // last_page() computes its offsets from that.
        row.resize(static_cast<std::size_t>(cols));
        sc.cells.insert(sc.cells.end(), row.begin(), row.end());
        row.clear();
        ++sc.rows;
    };
    for (std::size_t i = 0; i < out.size();) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c == '\n') {
            end_row();
            ++i;
        } else if (c == 0x1B) {
            if (i + 1 < out.size() && out[i + 1] == '[') {
                // A CSI sequence ends at its first byte in 0x40..0x7E. Only those ending in 'm'
                // matter here: ESC[1;31m passes "1;31" on, and others are skipped.
                std::size_t j = i + 2;
                while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
                if (j < out.size() && out[j] == 'm') apply_sgr(out.substr(i + 2, j - i - 2), attr);
                // For a sequence cut off by the end of the text, i lands past the end, which the
                // loop condition also accepts as finished.
                i = j + 1;
            } else if (i + 1 < out.size() && out[i + 1] == ']') {  // OSC: to BEL or ST
                std::size_t j = i + 2;
                while (j < out.size() && out[j] != '\a' &&
                       !(out[j] == 0x1B && j + 1 < out.size() && out[j + 1] == '\\'))
                    ++j;
                // BEL is one byte long, ST (ESC and a backslash) two.
                i = j < out.size() && out[j] == '\a' ? j + 1 : j + 2;
            } else if (i + 1 < out.size() && (out[i + 1] == '(' || out[i + 1] == ')')) {
                // The designator '0' selects line drawing; another one, such as 'B' for ASCII,
                // switches it off.
                acs = i + 2 < out.size() && out[i + 2] == '0';
                i += 3;
            } else {
                i += 2;
            }
        } else if (c == 0x0E) {
            acs = true;
            ++i;
        } else if (c == 0x0F) {
            acs = false;
            ++i;
        } else if (c < 0x20) {
            // Other control characters, such as a carriage return, take up no cell.
            ++i;
        } else {
            std::size_t len = support::utf8_len(c);
            cell k = attr;
            k.ch = out.substr(i, len);
            // Only single bytes belong to the line-drawing set; a UTF-8 character is kept even
            // while the switch is on.
            if (acs && len == 1)
                if (const char* u = acs_char(out[i])) k.ch = u;
            row.push_back(k);
            i += len;
        }
    }
    // A last line without a newline still counts as a row, while text that ends in a newline adds
    // no empty one.
    if (!row.empty()) end_row();
    return sc;
}

// Finds argv[0] through PATH, so argv must not be empty. Returns standard output and the raw wait
// status, to be read with WIFEXITED and its kin. Input and standard error are /dev/null, so a
// failing command shows only in its status.
run_result run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    run_result r;
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on descriptor
    // 1 does not carry the flag and survives.
    if (pipe2(fds, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The spawn call wants plain char pointers. They point into argv and env_s, which must stay
    // alive and unchanged until it returns.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    auto env_s = child_env(extra_env);
    std::vector<char*> env;
    for (auto& e : env_s) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    // While this process held the write end open, the read loop below would never see the end of
    // the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return r;
    }
    char buf[65536];
    // The output is drained before the wait: a child that fills the pipe blocks in its write, and
    // waiting first would then hang both sides.
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) r.out.append(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    close(fds[0]);
    while (waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
    }
    return r;
}

bool session::available() {
    run_result r = run({"tmux", "-V"});
    return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
}

// Within single quotes sh takes every character literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'. An empty string gives '', still one
// argument.
std::string session::quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// Both scripts must be written before the server starts, because the pane runs run.sh at once. The
// command, opt.wrapper and opt.before_exec go in as shell text, so the caller quotes them. Entries
// of opt.env have the form NAME=value; only the value is quoted. Throws when the directory, a
// script or the server cannot be made.
session::session(const std::string& command, options opt) {
    if (!tmp_.ok()) throw std::runtime_error("cannot make a temporary directory");
    dir_ = tmp_.path();
    socket_ = dir_ + "/tmux.sock";
    std::string qd = quote(dir_);

    // The command, in its own sh that becomes the program (so pid is its pid).
    std::string cmd = "echo $$ >" + quote(dir_ + "/pid.tmp") + " && mv " + quote(dir_ + "/pid.tmp") + " " +
                      quote(dir_ + "/pid") + "\n";
    cmd += "cd " + quote(opt.workdir.empty() ? dir_ : opt.workdir) + " || exit 127\n";
    // Many programs choose their colours by COLORTERM and NO_COLOR, so inherited values could
    // change the picture. The locale that child_env() set for tmux gives way to opt.lang for the
    // program.
    cmd += "unset COLORTERM NO_COLOR LANG LANGUAGE LC_CTYPE LC_MESSAGES\n";
    cmd += "LC_ALL=" + quote(opt.lang) + "; export LC_ALL\n";
    for (const auto& e : opt.env) {
        auto eq = e.find('=');
        // These come after the unset and the locale, so a test can set any of those variables
        // again.
        cmd += e.substr(0, eq) + "=" + quote(e.substr(eq + 1)) + "; export " + e.substr(0, eq) + "\n";
    }
    cmd += "ulimit -c 0\n";
    if (!opt.before_exec.empty()) cmd += opt.before_exec + "\n";
    // run.sh keeps the terminal on descriptor 3 while its own errors go to a file. Closing 3
    // afterwards leaves the program no extra descriptor.
    cmd += "exec 2>&3 3>&-\n";  // standard error: the terminal again
    // With a wrapper such as luit, the process that keeps this pid is the wrapper, not the command
    // behind it.
    cmd += "exec " + (opt.wrapper.empty() ? "" : opt.wrapper + " ") + command + "\n";
    spit(dir_ + "/cmd", cmd);

    // The order at the end matters: the modes and the exit line are written before status, and
    // status appears by a rename. Whoever sees the status file therefore finds it complete and
    // stty.after already there. The wrapper then stays alive, so that the pane can still be looked
    // at.
    spit(dir_ + "/run.sh",
         "d=$1\n"
         // A Ctrl+C or Ctrl+Backslash that the terminal turns into a signal
         // (a program that leaves ISIG on, as Wine's console does, or keys
         // arriving after the program gave the modes back, before the traps
         // below) must not end the wrapper; a trap, unlike an ignored signal,
         // is not passed on to the program.
         "trap : INT QUIT\n"
         "echo $$ >\"$d/wrapper.pid\"\n"
         "stty -g >\"$d/stty.before\" 2>/dev/null\n"
         // The wrapper's own notices (such as "Segmentation fault") go
         // to a file, the program's standard error stays on the terminal.
         "exec 3>&2 2>>\"$d/wrapper.err\"\n"
         "sh \"$d/cmd\"\n"
         "st=$?\n"
         // Keys still arriving after the program (a key storm) must not
         // stop or kill the wrapper: Ctrl+Backslash, Ctrl+Z and Ctrl+C are signals
         // again once the terminal's modes are back.
         "trap '' INT QUIT TSTP\n"
         "stty -g >\"$d/stty.after\" 2>/dev/null\n"
         "printf '[exit %s]' \"$st\"\n"
         "echo \"$st\" >\"$d/status.tmp\" && mv \"$d/status.tmp\" \"$d/status\"\n"
         // Until released, or the session is gone; ten minutes at most.
         "n=0\n"
         "while [ ! -e \"$d/release\" ] && [ -d \"$d\" ] && [ $n -lt 6000 ]; do\n"
         "  sleep 0.1; n=$((n + 1))\n"
         "done\n"
         "exit \"$st\"\n");

    // The pane's own process is the wrapper, with its traps (exec): a shell
    // in between would die of a key's signal, and a dead pane's cursor reads
    // as hidden.
    int st = 0;
    // The options precede new-session in one command list because a pane takes its terminal type,
    // shell and history limit when it is created. With the status line off, the pane gets every
    // row asked for. remain-on-exit keeps the pane after the wrapper ends, for pane_dead() and
    // pane_dead_status().
    tmux({"start-server",
          ";",
          "set-option",
          "-g",
          "default-terminal",
          opt.term,
          ";",
          "set-option",
          "-g",
          "remain-on-exit",
          "on",
          ";",
          "set-option",
          "-g",
          "status",
          "off",
          ";",
          "set-option",
          "-g",
          "default-shell",
          "/bin/sh",
          ";",
          "set-option",
          "-g",
          "history-limit",
          "2000",
          ";",
          "new-session",
          "-d",
          "-x",
          std::to_string(opt.cols),
          "-y",
          std::to_string(opt.rows),
          "-s",
          kSession,
          "exec sh " + quote(dir_ + "/run.sh") + " " + qd},
         &st);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("tmux did not start");
    }
    started_ = true;

    // A watchdog ends the server and removes the directory should this
    // process die without its destructor running.
    std::string wd = "while kill -0 " + std::to_string(getpid()) +
                     " 2>/dev/null; do sleep 1; done; tmux -S " + quote(socket_) +
                     " kill-server 2>/dev/null; sleep 2; rm -rf " + qd;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    // In a session of its own, the watchdog is not hit by a Ctrl+C typed at the tests' terminal,
    // and so lives to clean up after them.
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSID);
    const char* argv[] = {"sh", "-c", wd.c_str(), nullptr};
    // A watchdog that does not start is no error; -1 makes the destructor pass over it.
    if (posix_spawnp(&watchdog_, "sh", &fa, &at, const_cast<char**>(argv), environ) != 0) watchdog_ = -1;
    posix_spawnattr_destroy(&at);
    posix_spawn_file_actions_destroy(&fa);
}

namespace {

using support::process_gone;

}  // namespace

session::~session() {
    if (started_) tmux({"kill-server"});
    if (watchdog_ > 0) {
        kill(watchdog_, SIGKILL);
        waitpid(watchdog_, nullptr, 0);
    }
    // The wrapper and the program end with the server; wait for them, so
    // that nothing writes into the directory while it is removed.
    std::vector<pid_t> left;
    for (const char* f : {"wrapper.pid", "pid"}) {
        // A missing or empty file gives 0, which must be left out: kill() with 0 would signal the
        // tests' own process group.
        pid_t p = static_cast<pid_t>(std::atol(trim(read_file(f)).c_str()));
        if (p > 0) left.push_back(p);
    }
    // The two seconds are shared by both processes; one still alive after that is killed.
    auto end = std::chrono::steady_clock::now() + 2s;
    for (pid_t p : left) {
        while (!process_gone(p) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        if (!process_gone(p)) kill(p, SIGKILL);
    }
    // tmp_ removes the directory after this.
}

// The socket keeps this server apart from the user's own, and -f /dev/null keeps the user's
// configuration out. An argument ";" separates commands within one call. Failure shows only in
// *status, so callers that pass none just get what output there was.
std::string session::tmux(const std::vector<std::string>& args, int* status) const {
    std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    run_result r = run(argv);
    if (status) *status = r.status;
    return r.out;
}

void session::keys(std::initializer_list<std::string> names) const { keys(std::vector<std::string>(names)); }

// tmux looks each word up as a key name, such as Enter or C-x, and sends a word it does not know
// as plain characters.
void session::keys(const std::vector<std::string>& names) const {
    std::vector<std::string> a = {"send-keys", "-t", kSession};
    a.insert(a.end(), names.begin(), names.end());
    tmux(a);
}

// With -l nothing is looked up: "Enter" arrives as five letters.
void session::type(const std::string& text) const { tmux({"send-keys", "-t", kSession, "-l", text}); }

// Passes each byte as two hex digits, so that sequences without a key name can be sent: ESC [ A
// becomes 1b 5b 41.
void session::bytes(const std::string& raw) const {
    std::vector<std::string> a = {"send-keys", "-t", kSession, "-H"};
    char buf[4];
    for (unsigned char c : raw) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        a.push_back(buf);
    }
    tmux(a);
}

// Goes through a tmux buffer rather than keys: -p adds the bracketed-paste marks if the program
// has asked for them, and -d drops the buffer afterwards.
void session::paste(const std::string& text) const {
    spit(dir_ + "/paste", text);
    tmux({"load-buffer", "-b", "paste", dir_ + "/paste"});
    tmux({"paste-buffer", "-p", "-d", "-b", "paste", "-t", kSession});
}

std::string session::format(const std::string& fmt) const {
    return trim(tmux({"display-message", "-p", "-t", kSession, fmt}));
}

screen session::capture(bool with_history) const {
    // The cursor's line comes after the pane's rows, from the same command
    // list: the server runs it whole before it reads the program's output
    // again, so the picture and the cursor belong together.
    std::vector<std::string> a = {"capture-pane", "-p", "-e", "-N", "-t", kSession};
    // "-S -" starts at the oldest line of the history. The rows then include the history, while
    // cursor_y still counts from the top of the visible pane.
    if (with_history) {
        a.push_back("-S");
        a.push_back("-");
    }
    for (const char* x : {";", "display-message", "-p", "-t", kSession,
                          "#{pane_width} #{cursor_x} #{cursor_y} #{cursor_flag}"})
        a.push_back(x);
    std::string out = tmux(a);
    std::string info_line;
    // The output ends in a line such as "80 40 20 1". Dropping its newline lets rfind() find the
    // one before it; the text is split there, and the pane's rows keep their own newlines.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    std::size_t nl = out.rfind('\n');
    info_line = nl == std::string::npos ? out : out.substr(nl + 1);
    out.resize(nl == std::string::npos ? 0 : nl + 1);
    std::istringstream info(info_line);
    // If tmux gave no output, these values stand and the result is a screen without rows and with
    // a hidden cursor.
    int w = 80, cx = 0, cy = 0, flag = 0;
    info >> w >> cx >> cy >> flag;
    screen s = parse_capture(out, w);
    s.cursor_x = cx;
    s.cursor_y = cy;
    s.cursor_visible = flag == 1;
    return s;
}

// Searches upwards, so the lowest such line wins, and only text starting in column 0 counts.
int exit_line(const screen& s) {
    for (int y = s.rows - 1; y >= 0; --y)
        if (s.text(y).rfind("[exit ", 0) == 0) return y;
    return -1;
}

// Takes the rows just above the exit line, history included. With the line in row 30, 25 rows and
// 80 columns, these are cells 400 up to 2400. Without the line, or with too few rows above it,
// there is no page.
std::optional<screen> session::last_page(int rows) const {
    screen all = capture(true);
    int m = exit_line(all);
    if (m < rows) return std::nullopt;
    screen p;
    p.cols = all.cols;
    p.rows = rows;
    p.cells.assign(all.cells.begin() + static_cast<std::ptrdiff_t>((m - rows) * all.cols),
                   all.cells.begin() + static_cast<std::ptrdiff_t>(m * all.cols));
    // The cursor has moved on since that page was shown, so its position is marked as unknown.
    p.cursor_x = p.cursor_y = -1;
    p.cursor_visible = false;
    return p;
}

// Returns once two captures in a row agree. At the deadline it returns the latest one without
// saying that the screen was still changing, so callers must test what they get.
screen session::settle(duration deadline) const {
    auto end = std::chrono::steady_clock::now() + deadline;
    screen prev = capture();
    for (;;) {
        std::this_thread::sleep_for(kPollInterval);
        screen cur = capture();
        if (cur == prev || std::chrono::steady_clock::now() >= end) return cur;
        prev = std::move(cur);
    }
}

// A match counts only if it still holds once the screen has settled, so a picture passing by in
// the middle of a redraw is not accepted.
bool session::wait_for(const std::function<bool(const screen&)>& pred, duration deadline,
                       screen* last) const {
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        screen s = capture();
        if (pred(s)) {
            auto left = std::chrono::duration_cast<duration>(end - std::chrono::steady_clock::now());
            // Settling gets at least a second even when less is left, so a match 300 ms before the
            // deadline is still checked properly; the call may then overrun its deadline.
            s = settle(left > 1000ms ? left : duration(1000));
            if (pred(s)) {
                if (last) *last = s;
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= end) {
            if (last) *last = s;
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool session::wait_for_text(const std::string& text, duration deadline, screen* last) const {
    return wait_for([&](const screen& s) { return s.contains(text); }, deadline, last);
}

// Accepts the first match without settling and captures without a pause, which suits states that
// are shown only briefly. At least one capture is made, even with a deadline of zero.
bool session::poll_for(const std::function<bool(const screen&)>& pred, duration deadline,
                       screen* last) const {
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        screen s = capture();
        bool ok = pred(s);
        if (ok || std::chrono::steady_clock::now() >= end) {
            if (last) *last = std::move(s);
            return ok;
        }
    }
}

std::optional<screen> session::after_exit(duration deadline) const {
    // Keys still on their way when the program ended are echoed by the
    // terminal, before the line (on the same row) or after it (and may push
    // it up into the history).
    auto end = std::chrono::steady_clock::now() + deadline;
    // Looks through the history and anywhere within a row, because of those echoed keys. The
    // screen returned is the visible pane alone.
    while (capture(true).find_row("[exit ") < 0) {
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
    auto left = std::chrono::duration_cast<duration>(end - std::chrono::steady_clock::now());
    return settle(left > 1000ms ? left : duration(1000));
}

void session::resize(int cols, int rows) const {
    tmux({"resize-window", "-t", kSession, "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

std::string session::read_file(const std::string& name) const { return slurp(dir_ + "/" + name); }

pid_t session::pid(duration deadline) const {
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // The script renames the finished file into place, so it is either missing or complete.
        std::string s = trim(read_file("pid"));
        if (!s.empty()) return static_cast<pid_t>(std::atol(s.c_str()));
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(10ms);
    }
}

void session::signal(int sig) const {
    pid_t p = pid();
    // pid() gives -1 when no pid turned up in time, and kill() with -1 would signal every process
    // this user may signal.
    if (p > 0) kill(p, sig);
}

// Watches the status file and not a process, because the wrapper lives on after the program until
// release().
bool session::wait_exit(duration deadline) const {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!std::filesystem::exists(dir_ + "/status")) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The value is the shell's $?, so a program killed by a signal gives 128 plus its number, 130 for
// SIGINT. Empty while the program still runs.
std::optional<int> session::status() const {
    std::string s = trim(read_file("status"));
    if (s.empty()) return std::nullopt;
    return std::atoi(s.c_str());
}

// stty -g prints all modes in one line, so two states can be compared as strings.
std::string session::stty_before() const { return trim(read_file("stty.before")); }
std::string session::stty_after() const { return trim(read_file("stty.after")); }

// Asks the pane's terminal device itself, by -F, since run() gives stty no terminal as its input.
std::string session::stty_now() const {
    std::string tty = format("#{pane_tty}");
    return trim(run({"stty", "-g", "-F", tty}).out);
}

// The wrapper looks for this file every tenth of a second and then exits with the program's
// status.
void session::release() const { spit(dir_ + "/release", ""); }

// The end of the program alone does not make the pane dead; the wrapper has to end too, normally
// after release().
bool session::pane_dead() const { return format("#{pane_dead}") == "1"; }

// Text that is no number reads as 0, so a 0 means success only once pane_dead() is true.
int session::pane_dead_status() const { return std::atoi(format("#{pane_dead_status}").c_str()); }

}  // namespace e2e
