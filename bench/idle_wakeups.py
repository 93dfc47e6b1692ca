#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What gub_isp costs while it waits at each prompt, and how fast it answers.

The program runs on a pseudo-terminal of 80x25 in a scratch directory. At
each prompt the wakeups (voluntary context switches) per second and the
processor time are read from /proc over IDLE_SECONDS (5 by default). Then the
time from a byte written to the terminal to the first byte of the program's
answer is taken, REPEATS times (20 by default): at the repeat menu, a loop on
kbhit (Down and Up move the bar), at the name field, which waits in getch, for
comparison (a letter, then Backspace), and for a resize at the menu (the
notice, then the page again).

    bench/idle_wakeups.py [path/to/gub_isp]
"""
import fcntl
import os
import pty
import select
import statistics
import struct
import sys
import tempfile
import termios
import time

BIN = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build/gub_isp")
SECONDS = float(os.environ.get("IDLE_SECONDS", "5"))
REPEATS = int(os.environ.get("REPEATS", "20"))
HZ = os.sysconf("SC_CLK_TCK")


def set_size(fd, cols, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def start():
    work = tempfile.mkdtemp(prefix="gub-idle-")
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        set_size(0, 80, 25)
        env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
        os.execve(BIN, [BIN], env)
    return pid, fd, work


def drain(fd, quiet=0.3, limit=10.0):
    """Reads the program's output until it has been quiet for `quiet` seconds."""
    out = b""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], quiet)
        if not r:
            break
        try:
            out += os.read(fd, 65536)
        except OSError:
            break
    return out.decode("utf-8", "replace")


def answer_ms(fd, action):
    """Milliseconds from the action to the first byte of output."""
    drain(fd, 0.05)
    t0 = time.perf_counter()
    action()
    r, _, _ = select.select([fd], [], [], 5)
    t1 = time.perf_counter()
    if not r:
        raise SystemExit("no answer within 5 s")
    drain(fd, 0.05)
    return (t1 - t0) * 1000


def proc_counts(pid):
    with open(f"/proc/{pid}/status") as f:
        sw = next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches"))
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return sw, int(fields[11]) + int(fields[12])  # utime + stime


def idle(pid, fd, what):
    drain(fd)
    s0, c0 = proc_counts(pid)
    t0 = time.monotonic()
    end = t0 + SECONDS
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], end - time.monotonic())
        if r:
            os.read(fd, 65536)
    s1, c1 = proc_counts(pid)
    dt = time.monotonic() - t0
    print(f"{what:32} {(s1 - s0) / dt:10.1f} {100 * (c1 - c0) / HZ / dt:12.2f}")


def expect(fd, text, out=None):
    out = out if out is not None else drain(fd)
    if text not in out:
        raise SystemExit(f"not shown: {text}")


def main():
    if not os.access(BIN, os.X_OK):
        raise SystemExit(f"no program at {BIN} (build it first)")
    pid, fd, work = start()
    key = lambda b: (lambda: os.write(fd, b))
    expect(fd, "Gub's Count")
    print(f"{'prompt':32} {'wakeups/s':>10} {'% of a core':>12}")
    idle(pid, fd, "welcome (kbhit loop)")
    os.write(fd, b"x")
    expect(fd, "Введите имя файла")
    idle(pid, fd, "file name (getch)")
    getch = [answer_ms(fd, key(b"a" if i % 2 == 0 else b"\x7f")) for i in range(REPEATS)]
    os.write(fd, b"idle.txt\r")
    expect(fd, "Введите N")
    idle(pid, fd, "digits (getch)")
    os.write(fd, b"3\r")
    expect(fd, "Примерный")
    idle(pid, fd, "size note (kbhit loop)")
    os.write(fd, b"x")
    expect(fd, "Посчитать")
    idle(pid, fd, "repeat menu (kbhit loop)")
    menu = [answer_ms(fd, key(b"\x1b[B" if i % 2 == 0 else b"\x1b[A")) for i in range(REPEATS)]
    resize = [answer_ms(fd, (lambda i=i: set_size(fd, 80, 25) if i % 2 else set_size(fd, 79, 24)))
              for i in range(REPEATS)]
    set_size(fd, 79, 24)
    expect(fd, "Терминал мал")  # C.UTF-8: the Russian texts
    idle(pid, fd, "too-small notice at the menu")
    set_size(fd, 80, 25)
    drain(fd)
    os.write(fd, b"\x01")  # Ctrl+A: the farewell
    expect(fd, "свидания")
    _, status = os.waitpid(pid, 0)
    for f in os.listdir(work):
        os.unlink(os.path.join(work, f))
    os.rmdir(work)

    print()
    print(f"{'answer, ms':32} {'median':>10} {'max':>12}")
    for what, v in (("key at the menu (kbhit loop)", menu), ("key at the name field (getch)", getch),
                    ("resize at the menu", resize)):
        print(f"{what:32} {statistics.median(v):10.2f} {max(v):12.2f}")
    print(f"\nexit status {os.waitstatus_to_exitcode(status)}")


main()
