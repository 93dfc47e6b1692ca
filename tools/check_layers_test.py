#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The layer check on small trees of its own: each case a few files, put in a
fresh git repository, and whether the check passes them.

  tools/check_layers_test.py
"""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

# The files every tree starts from: the console core's file seam below the
# console, as the layers want it.
BASE = {
    "console/file.h": "",
    "console/file.cpp": '#include "console/file.h"\n',
    "console/backend.h": '#include "console/file.h"\n',
    "console/console.h": '#include "console/backend.h"\n',
    "console/console.cpp": '#include "console/console.h"\n#include "console/test_access.h"\n',
    "console/open.cpp": '#include <cstdlib>\n#include "console/console.h"\n',
    "console/test_access.h": "",
    "console/term/tty.h": "",
    "console/term/tty.cpp": '#include "console/term/tty.h"\n',
    "console/term/term_backend.h": "",
    "console/term/term_backend.cpp": '#include "console/term/term_backend.h"\n#include "console/term/tty.h"\n',
    "program/dialogue.cpp": '#include "console/console.h"\n',
    "tests/unit/console_test.cpp": '#include "console/test_access.h"\n#include "console/term/tty.h"\n',
}

CASES = [
    ("the tree as it stands", {}, True),
    ("the file seam calling back up into the console",
     {"console/file.cpp": '#include "console/file.h"\n#include "console/console.h"\n'}, False),
    ("a platform file calling back up into the backend that includes it",
     {"console/term/tty.cpp": '#include "console/term/tty.h"\n#include "console/term/term_backend.h"\n'}, False),
    ("two headers that include each other",
     {"console/term/a.h": '#include "console/term/b.h"\n', "console/term/b.h": '#include "console/term/a.h"\n'},
     False),
    ("a loop that only the file implementing a header of another name closes",
     {"console/console.h": "",
      "console/console.cpp": '#include "console/console.h"\n',
      "console/open.cpp": '#include "console/console.h"\n#include "console/backend.h"\n',
      "console/file.cpp": '#include "console/file.h"\n#include "console/console.h"\n'}, False),
    ("an include up the layers", {"console/console.cpp": '#include "program/dialogue.h"\n',
                                  "program/dialogue.h": ""}, False),
    ("the state for tests reached from the program",
     {"program/dialogue.cpp": '#include "console/console.h"\n#include "console/test_access.h"\n'}, False),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        subprocess.run(["git", "init", "-q", root], check=True)
        subprocess.run(["git", "-C", root, "add", "-A"], check=True)
        r = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return r.returncode, r.stdout


def main():
    failed = 0
    for what, change, passes in CASES:
        files = dict(BASE)
        files.update(change)
        code, out = run(files)
        if (code == 0) != passes:
            failed += 1
            print("FAIL: %s: the check %s\n%s" % (what, "failed" if code else "passed", out))
        else:
            print("ok: %s" % what)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
