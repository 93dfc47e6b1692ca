// SPDX-License-Identifier: MIT
#include "console/term/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "console/console.h"
#include "console/term/posix_file.h"

namespace term_signals {

namespace {

// Signals turned into errors: the call that would raise them fails instead.
// SIGXFSZ: a write past the file size limit fails with EFBIG; SIGPIPE: a
// write into a pipe or FIFO whose reader has gone fails with EPIPE. Both are
// then reported like a full disk.
constexpr int kIgnored[] = {SIGXFSZ, SIGPIPE};

// Every signal whose default action ends the program (SIGKILL and SIGSTOP
// cannot be caught), so that none leaves the terminal in raw mode.
constexpr int kFatal[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE,  SIGILL,
    SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP,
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

bool is_ignored(int sig) {
    for (int i : kIgnored)
        if (i == sig) return true;
    return false;
}

void (*g_restore)() = nullptr;
int g_pipe[2] = {-1, -1};  // self-pipe: SIGWINCH, SIGCONT
volatile sig_atomic_t g_winch = 0;
volatile sig_atomic_t g_cont = 0;
struct sigaction g_old[NSIG];
bool g_handled[NSIG] = {};

void wake() {
    if (g_pipe[1] >= 0) {
        char c = 0;
        ssize_t r = ::write(g_pipe[1], &c, 1);
        (void)r;
    }
}

void on_fatal(int sig) {
    int e = errno;
    posix_file::give_back_reserved();
    con_run_fatal_cleanup();
    if (g_restore) g_restore();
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
    if (g_restore) g_restore();
    struct sigaction dfl {
    }, mine{};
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

}  // namespace

void apply_policy() {
    for (int sig : kIgnored) signal(sig, SIG_IGN);
}

void install(void (*restore)()) {
    g_restore = restore;
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    static char altstack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altstack;
    ss.ss_size = sizeof altstack;
    sigaltstack(&ss, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!is_fatal(sig) || is_ignored(sig)) continue;
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;  // ignored by whoever started us
        struct sigaction sa {};
        sa.sa_handler = on_fatal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_ONSTACK;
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
}

void uninstall() {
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

bool take_resize() {
    if (!g_winch) return false;
    g_winch = 0;
    return true;
}

bool take_continue() {
    if (!g_cont) return false;
    g_cont = 0;
    return true;
}

void note_continue() { g_cont = 1; }
void note_resize() { g_winch = 1; }
bool any_pending() { return g_winch || g_cont; }

int wake_fd() { return g_pipe[0]; }

void drain_wake() {
    char drain[64];
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], drain, sizeof drain) > 0) {
    }
}

void end_by(int sig) {
    posix_file::give_back_reserved();
    con_run_fatal_cleanup();
    signal(sig, SIG_DFL);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sig);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
    raise(sig);
    std::_Exit(128 + sig);
}

}  // namespace term_signals
