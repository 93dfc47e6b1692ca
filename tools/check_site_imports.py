#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the imports of the page's modules (console/web/site/*.js), as
check_layers.py checks the C++ includes.

  main.js           the root: finds the page's elements and hands them to the
                    modules; it alone imports the modules of the document
  pure modules      (PURE below) name none of the browser's globals of a
                    document (document, window, localStorage, navigator, ...:
                    BROWSER_GLOBALS) in their code, so that node imports and
                    tests them; they import only pure modules
  the others        modules of the document: imported by main.js alone
  SCRIPTS           not modules (the service worker): import nothing

Every import names a module of the folder that exists. Comments and strings
do not count as code. Exits 1 and lists each violation.

  tools/check_site_imports.py [ROOT]
"""
import os
import re
import sys

SITE = "console/web/site"
ROOT_MODULE = "main.js"
# The modules that need no document: importable in node.
PURE = {
    "protocol.js", "screen_size.js", "vga.js", "scale.js", "layout.js", "keys.js", "pacer.js",
    "pointer.js",
    "file_state.js", "file_list.js", "files.js",
}
SCRIPTS = {"sw.js"}
# Imports between modules of the document, (importer, imported): none, each
# takes what it uses from main.js.
ALLOWED = set()

# Globals that exist only beside a document (or in a browser's window).
BROWSER_GLOBALS = (
    "document", "window", "self", "globalThis", "localStorage", "sessionStorage", "navigator",
    "location", "history", "BroadcastChannel", "requestAnimationFrame", "cancelAnimationFrame",
    "matchMedia", "getComputedStyle", "ResizeObserver", "IntersectionObserver",
    "MutationObserver", "devicePixelRatio", "visualViewport", "indexedDB", "caches",
    "HTMLElement", "Element", "Node", "customElements", "alert", "confirm", "prompt", "Worker",
)
GLOBAL_RE = re.compile(r"(?<![\w$.])(" + "|".join(BROWSER_GLOBALS) + r")(?![\w$])")

# import x from 'm', import {a, b as c} from 'm', import * as x from 'm',
# import 'm', export {a} from 'm', export * from 'm', and import('m').
IMPORT_RE = re.compile(
    r"""(?:^|[;\n])[ \t]*(?:import[\s\w$,{}*]*?\bfrom|import|export\s*(?:\*(?:\s*as\s+[\w$]+)?|\{[^}]*\})\s*from)"""
    r"""\s*(['"])([^'"\n]+)\1"""
    r"""|(?<![\w$.])import\s*\(\s*(['"])([^'"\n]+)\3\s*\)""")


def code_only(text, keep_strings=False):
    """The text with its comments and (unless keep_strings) the insides of
    its strings blanked, line breaks kept so that line numbers stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "'\"`":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            inside = text[i + 1:j]
            out.append(c + (inside if keep_strings else re.sub(r"[^\n]", " ", inside)) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def imports(text):
    """(line, the module named) of each import of a module's text."""
    code = code_only(text, keep_strings=True)
    out = []
    for m in IMPORT_RE.finditer(code):
        at = m.start(2) if m.group(2) else m.start(4)
        out.append((code.count("\n", 0, at) + 1, m.group(2) or m.group(4)))
    return out


def is_key(code, start, end):
    """Whether the name at code[start:end] is an object literal's key ({a: 1,
    b: 2}), not a name in scope."""
    before = code[:start].rstrip()[-1:]
    after = code[end:].lstrip()[:1]
    return before in ("{", ",") and after == ":"


def check(root, pure=PURE, scripts=SCRIPTS, allowed=ALLOWED, root_module=ROOT_MODULE):
    site = os.path.join(root, SITE)
    modules = sorted(f for f in os.listdir(site) if f.endswith(".js"))
    problems = []
    for f in modules:
        text = open(os.path.join(site, f), encoding="utf-8").read()
        where = SITE + "/" + f
        if f in pure:
            code = code_only(text)
            for m in GLOBAL_RE.finditer(code):
                if is_key(code, m.start(), m.end()):
                    continue
                line = code.count("\n", 0, m.start()) + 1
                problems.append(f"{where}:{line}: a pure module names the browser's {m.group(1)}")
        for line, name in imports(text):
            target = name[2:] if name.startswith("./") else None
            if f in scripts:
                problems.append(f"{where}:{line}: a script, not a module, imports {name}")
            elif target is None or "/" in target or target not in modules:
                problems.append(f"{where}:{line}: imports {name}, no module of {SITE}/")
            elif target in scripts:
                problems.append(f"{where}:{line}: imports the script {target}")
            elif f in pure and target not in pure:
                problems.append(f"{where}:{line}: a pure module imports {target}, a module of the document")
            elif target not in pure and f != root_module and (f, target) not in allowed:
                problems.append(f"{where}:{line}: imports {target}, a module of the document: only "
                                f"{root_module} does")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} import(s) of the page's modules against the rule (tools/check_site_imports.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
