#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The progress bar during the largest count, N = 32767, on a real disk.

The program runs on a pseudo-terminal of 80x25 and writes its count file into
a scratch directory under FOLDER (the build folder by default; 4 GB free
needed). Everything it sends to the terminal from the key after the size note
to the menu is read with the time it came; bursts of output less than 5 ms
apart count as one showing of the page. Printed: the seconds from the key to
the menu, the showings during the write, the longest gap between two of them
(the console shows what changed every 30 ms while the write goes on), and the
number of showings that drew blocks of the bar (the bar is to be seen moving:
at least 3 places between empty and full).

    bench/bar_bench.py [path/to/gub_isp] [FOLDER]
"""
import fcntl
import os
import pty
import select
import shutil
import struct
import sys
import tempfile
import termios
import time

BIN = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build/gub_isp")
FOLDER = sys.argv[2] if len(sys.argv) > 2 else os.path.dirname(BIN)
BURST_GAP = 0.005
BLOCK = "▓".encode()
MENU = "Посчитать".encode()


def set_size(fd, cols, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def read_until(fd, text, limit):
    """The program's output, as (time, bytes) pairs, until text has come."""
    got, seen = [], b""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], 0.5)
        if not r:
            continue
        try:
            b = os.read(fd, 65536)
        except OSError:
            break
        got.append((time.monotonic(), b))
        seen = (seen + b)[-4096:]
        if text in seen:
            return got
    raise SystemExit(f"not shown within {limit} s: {text.decode()}")


def main():
    if not os.access(BIN, os.X_OK):
        raise SystemExit(f"no program at {BIN} (build it first)")
    if shutil.disk_usage(FOLDER).free < 4 << 30:
        raise SystemExit(f"less than 4 GB free in {FOLDER}")
    work = tempfile.mkdtemp(prefix="gub-bar-", dir=FOLDER)
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        set_size(0, 80, 25)
        os.execve(BIN, [BIN], dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8"))
    try:
        read_until(fd, b"Gub's Count", 30)
        os.write(fd, b"x")
        read_until(fd, "Введите имя файла".encode(), 30)
        os.write(fd, b"big.txt\r")
        read_until(fd, "Введите N".encode(), 30)
        os.write(fd, b"32767\r")
        read_until(fd, "Примерный".encode(), 30)
        time.sleep(0.5)
        t0 = time.monotonic()
        os.write(fd, b"x")
        out = read_until(fd, MENU, 300)
        t1 = out[-1][0]
        bursts = []  # [first time, last time, bytes]
        for t, b in out:
            if bursts and t - bursts[-1][1] < BURST_GAP:
                bursts[-1][1] = t
                bursts[-1][2] += b
            else:
                bursts.append([t, t, b])
        gaps = [b[0] - a[1] for a, b in zip(bursts, bursts[1:])]
        bar = sum(1 for b in bursts[:-1] if BLOCK in b[2])
        print(f"N = 32767: {t1 - t0:.2f} s from the key after the size note to the menu")
        print(f"showings of the page during the write: {len(bursts)}")
        print(f"the longest gap between two: {1000 * max(gaps, default=0):.1f} ms (the console shows every 30 ms)")
        print(f"showings that moved the bar, before the menu: {bar} (target at least 3)")
        os.write(fd, b"\x1b[B\r")
        read_until(fd, "свидания".encode(), 30)
        os.waitpid(pid, 0)
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
