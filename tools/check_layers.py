#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that every include points down the layers, never up or sideways.

  program/          -> program/, include/, the console core
  include/          -> include/, the console core, console/dos/
  console/ (core)   -> the console core, console/dos/far_ptr.h
  console/dos/      -> console/dos/
  console/<platform>/ (term, windows, web)
                    -> the console core, its own folder
  console/testing/  -> the console core, console/testing/

console/test_access.h, the console's state to change, is for tests alone:
tests and console/testing/ may include it, the program's layers may not.

Tests, fuzz targets, benchmarks and tools may include any layer, but a file of
one platform's folder only where it is built for that platform: under
tests/<...>/<platform>/ or in a file named after the platform
(tests/unit/charset_test.cpp reaches console/term/ on POSIX, so the folders
of tests that link the terminal backend list it below).

Platform system headers (<windows.h>, <termios.h>, <sys/...>, ...) stay in
the platform folders too.

Inside a layer the files point one way too: no loop of includes, and no call
back up that the includes show. A header and the files that implement it (the
.cpp of its name, or a .cpp of its folder that includes it first) are one
unit; a unit whose file includes another's header depends on it, and a loop
of such dependencies is a violation (console/file.cpp including
console/console.h, whose console.cpp includes console/file.h, is one).

Exits 1 and lists each violation.

  tools/check_layers.py [ROOT]
"""
import os
import re
import subprocess
import sys

PLATFORMS = ("term", "windows", "web")
CORE = "console/"

# System headers that belong to one platform's folder.
PLATFORM_HEADERS = re.compile(
    r"^(windows\.h|io\.h|termios\.h|poll\.h|iconv\.h|langinfo\.h|term\.h|fcntl\.h|"
    r"sys/.*|linux/.*|emscripten.*)$")

# Folders of tests and tools that run the POSIX build (and so may reach
# console/term/), and those that run the Windows build.
POSIX_USERS = ("tests/unit/", "tests/e2e/", "tests/dialogue/", "tests/support/", "fuzz/",
               "bench/", "tools/")
WINDOWS_USERS = ("tests/unit/windows/", "tests/e2e/windows/")
WEB_USERS = ("tests/web/", "tools/")
# Core headers for tests alone (and the file that implements them): the
# program's layers never include them.
TEST_ONLY = {"console/test_access.h": "console/console.cpp"}
# Parts of a platform folder built on every system (pure translations), so
# that their table tests run everywhere.
PORTABLE = ("console/windows/console_keys.h", "console/web/web_keys.h")


def layer_of(path):
    if path.startswith("program/"):
        return "program"
    if path.startswith("include/"):
        return "toolkit"
    if path.startswith("console/dos/"):
        return "dos"
    if path.startswith("console/testing/"):
        return "testing"
    for p in PLATFORMS:
        if path.startswith("console/%s/" % p):
            return p
    if path.startswith(CORE) and path.count("/") == 1:
        return "core"
    return "outside"


def allowed(src, inc):
    """None when src may include inc, else the reason."""
    s, t = layer_of(src), layer_of(inc)
    if inc in TEST_ONLY and s not in ("outside", "testing") and src != TEST_ONLY[inc]:
        return "%s (%s) includes %s, which is for tests alone" % (src, s, inc)
    if s == "outside":
        if t in PLATFORMS and inc not in PORTABLE:
            users = {"term": POSIX_USERS, "windows": WINDOWS_USERS, "web": WEB_USERS}[t]
            if not src.startswith(users):
                return "%s reaches the %s backend" % (src, t)
        return None
    ok = {
        "program": {"program", "toolkit", "core"},
        "toolkit": {"toolkit", "core", "dos"},
        "core": {"core"},
        "dos": {"dos"},
        "testing": {"core", "testing"},
    }.get(s, {"core", s})
    if t in ok or (s == "core" and inc == "console/dos/far_ptr.h"):
        return None
    return "%s (%s) includes %s (%s)" % (src, s, inc, t)


def units(includes):
    """The unit of each layered file: its folder and name without the suffix,
    or, for a .cpp with no header of its name, the unit of the header of its
    folder that it includes first."""
    unit = {}
    for f in includes:
        unit[f] = os.path.splitext(f)[0]
    for f, incs in includes.items():
        if not f.endswith(".cpp") or unit[f] + ".h" in includes:
            continue
        for _, inc in incs:
            if os.path.dirname(inc) == os.path.dirname(f):
                unit[f] = unit.get(inc, os.path.splitext(inc)[0])
                break
    return unit


def loops(includes):
    """Each loop of units inside a layer, as the include lines that close it."""
    unit = units(includes)
    edges = {}  # unit -> {unit it depends on: (file, line, include)}
    for f, incs in includes.items():
        for n, inc in incs:
            if inc not in unit or layer_of(inc) != layer_of(f) or unit[inc] == unit[f]:
                continue
            edges.setdefault(unit[f], {}).setdefault(unit[inc], (f, n, inc))
    found, seen = [], set()
    for start in sorted(edges):
        # The shortest way back to start, if any (breadth first).
        back = {start: None}
        queue, end = [start], None
        while queue and end is None:
            nxt = []
            for u in queue:
                for v in sorted(edges.get(u, {})):
                    if v == start:
                        end = u
                        break
                    if v not in back:
                        back[v] = u
                        nxt.append(v)
                if end is not None:
                    break
            queue = nxt
        if end is None:
            continue
        path = [end]
        while back[path[-1]] is not None:
            path.append(back[path[-1]])
        path.reverse()  # start ... end, and end depends on start
        if frozenset(path) in seen:
            continue
        seen.add(frozenset(path))
        ring = path + [start]
        found.append([edges[a][b] for a, b in zip(ring, ring[1:])])
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    files = subprocess.check_output(["git", "ls-files", "*.cpp", "*.h"], cwd=root, text=True).split()
    problems = []
    includes = {}  # layered file -> [(line, project include)]
    for f in files:
        with open(os.path.join(root, f), encoding="utf-8") as fh:
            for n, line in enumerate(fh, 1):
                m = re.match(r'\s*#\s*include\s*([<"])([^>"]+)[>"]', line)
                if not m:
                    continue
                quote, inc = m.groups()
                if quote == '"':
                    if not os.path.exists(os.path.join(root, inc)):
                        problems.append("%s:%d: include \"%s\" is not written from the project root"
                                        % (f, n, inc))
                        continue
                    why = allowed(f, inc)
                    if why:
                        problems.append("%s:%d: %s" % (f, n, why))
                    if layer_of(f) != "outside":
                        includes.setdefault(f, []).append((n, inc))
                elif PLATFORM_HEADERS.match(inc) and layer_of(f) in ("program", "toolkit", "core", "dos"):
                    problems.append("%s:%d: platform header <%s> outside a platform folder" % (f, n, inc))
        if layer_of(f) != "outside":
            includes.setdefault(f, [])
    for ring in loops(includes):
        f, n, inc = ring[0]
        problems.append("%s:%d: a loop inside the %s layer: %s" % (
            f, n, layer_of(f), ", then ".join("%s:%d includes %s" % step for step in ring)))
    for p in problems:
        print(p)
    print("layer check: %d files, %d violations" % (len(files), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
