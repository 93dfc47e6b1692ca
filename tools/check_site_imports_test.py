#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The import check of the page's modules on small sites of its own: each
case a few modules in a fresh folder, and whether the check passes them; and
the tree as it stands.

  tools/check_site_imports_test.py
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_site_imports  # noqa: E402

PURE = {"layout.js", "protocol.js"}
SCRIPTS = {"sw.js"}

# A site as the rule wants it: the root imports modules of both kinds, a
# pure module imports a pure one.
BASE = {
    "main.js": "import { draw } from './draw.js';\nimport { layoutOf } from './layout.js';\n",
    "draw.js": "import { layoutOf } from './layout.js';\nexport function draw() { document.body; }\n",
    "layout.js": "import { ToPage } from './protocol.js';\nexport const layoutOf = (w) => w / 2;\n",
    "protocol.js": "export const ToPage = {};\n",
    "sw.js": "self.addEventListener('fetch', () => {});\n",
}

CASES = [
    ("the site as it stands", {}, True),
    ("a module of the document imported by another than the root",
     {"keys.js": "import { draw } from './draw.js';\n"}, False),
    ("a pure module importing a module of the document",
     {"layout.js": "import { draw } from './draw.js';\nexport const layoutOf = 1;\n"}, False),
    ("a pure module importing one through export ... from",
     {"layout.js": "export { draw } from './draw.js';\n"}, False),
    ("a pure module importing one at run time",
     {"layout.js": "export async function f() { return import('./draw.js'); }\n"}, False),
    ("a pure module naming the document",
     {"layout.js": "export const layoutOf = () => document.body.clientWidth;\n"}, False),
    ("a pure module naming the window's size",
     {"layout.js": "export const layoutOf = () => window.innerWidth / 2;\n"}, False),
    ("a pure module reading localStorage",
     {"layout.js": "export const saved = () => localStorage.getItem('x');\n"}, False),
    ("a pure module naming them only in comments and strings",
     {"layout.js": "// the window's width, from the document\n/* window */\n"
                   "export const what = 'document ' + \"window\" + `navigator`;\n"}, True),
    ("a pure module with members of those names",
     {"layout.js": "export const f = (o) => o.document + o.window;\nconst x = { navigator: 1 };\n"}, True),
    ("an import of a module that is not there",
     {"main.js": "import { x } from './gone.js';\n"}, False),
    ("an import from outside the folder",
     {"main.js": "import { x } from '../web_lib.js';\n"}, False),
    ("an import of the service worker's script",
     {"main.js": "import './sw.js';\n"}, False),
    ("the service worker importing a module",
     {"sw.js": "import { ToPage } from './protocol.js';\n"}, False),
    ("an import split over lines",
     {"keys.js": "import {\n  draw,\n} from './draw.js';\n"}, False),
    ("an import in a comment",
     {"keys.js": "// import { draw } from './draw.js';\n/* import './draw.js'; */\n"}, True),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        site = os.path.join(root, check_site_imports.SITE)
        os.makedirs(site)
        for name, text in files.items():
            with open(os.path.join(site, name), "w", encoding="utf-8") as f:
                f.write(text)
        return check_site_imports.check(root, pure=PURE, scripts=SCRIPTS, allowed=set())


def main():
    failures = 0
    for what, change, passes in CASES:
        problems = run({**BASE, **change})
        if (not problems) != passes:
            failures += 1
            print(f"FAIL {what}: " + ("passed" if passes is False else "; ".join(problems)))
        else:
            print(f"ok   {what}" + (f" ({problems[0]})" if problems else ""))
    tree = check_site_imports.check(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    if tree:
        failures += 1
        print("FAIL the tree as it stands: " + "; ".join(tree))
    else:
        print("ok   the tree as it stands")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
