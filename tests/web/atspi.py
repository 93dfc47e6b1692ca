#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page as a screen reader receives it, through AT-SPI (pyatspi, of the
system's python): screen_reader.test.js runs it beside Firefox and Orca.

  atspi.py listen OUT   every event of Firefox's that tells a change (text,
                        children, announcements, focus, names, states) as one
                        JSON line in OUT, with where on the page it comes from
  atspi.py state        the page now, as one JSON object: the screen's text,
                        what has the focus, the ending, the files listed, the
                        selected or checked items, the buttons' names
  atspi.py orca PREFS DEBUG
                        Orca with its settings in PREFS and its debug log in
                        DEBUG, started as its launcher starts it but for the
                        launcher's look for other instances: the launcher
                        refuses to start beside another Orca of the same user,
                        and its --replace kills every other one (pgrep -x
                        orca), another test's or a user's
"""
import json
import sys
import time

import pyatspi

OBJ = "\ufffc"  # where a child's text stands in its parent's


def attributes(a):
    try:
        return dict(x.split(":", 1) for x in a.getAttributes() if ":" in x)
    except Exception:
        return {}


def firefox():
    desk = pyatspi.Registry.getDesktop(0)
    for i in range(desk.childCount):
        app = desk.getChildAtIndex(i)
        if app is not None and "irefox" in (app.name or ""):
            return app
    return None


def text_of(a, depth=0):
    """The text a reader reads for a, each child's text in its place."""
    try:
        t = a.queryText().getText(0, -1)
    except Exception:
        t = None
    kids = []
    try:
        kids = [a.getChildAtIndex(i) for i in range(a.childCount)]
    except Exception:
        pass
    if t is None:
        return "\n".join(text_of(k, depth + 1) for k in kids if k is not None) if depth < 40 else ""
    if OBJ not in t or depth >= 40:
        return t.replace(OBJ, "")
    out, k = [], 0
    for c in t:
        if c == OBJ:
            out.append(text_of(kids[k], depth + 1) if k < len(kids) and kids[k] is not None else "")
            k += 1
        else:
            out.append(c)
    return "".join(out)


def states(a):
    try:
        s = a.getState()
        return [n for n, v in (("focused", pyatspi.STATE_FOCUSED), ("focusable", pyatspi.STATE_FOCUSABLE),
                               ("selected", pyatspi.STATE_SELECTED), ("checked", pyatspi.STATE_CHECKED),
                               ("showing", pyatspi.STATE_SHOWING), ("editable", pyatspi.STATE_EDITABLE))
                if s.contains(v)]
    except Exception:
        return []


def state():
    app = firefox()
    out = {"found": False}
    if app is None:
        return out
    doc = None
    stack = [(app, 0)]
    while stack:
        a, d = stack.pop()
        try:
            if a.getRoleName() == "document web":
                doc = a
                break
            if d < 12:
                stack.extend((a.getChildAtIndex(i), d + 1) for i in range(a.childCount))
        except Exception:
            pass
    if doc is None:
        return out
    out.update(found=True, title=doc.name, screen="", focused=None, ending="", files=[], marked=[], buttons=[])
    stack = [(doc, 0)]
    while stack:
        a, d = stack.pop()
        if a is None:
            continue
        try:
            role, name = a.getRoleName(), a.name or ""
            ids = attributes(a).get("id", "")
            st = states(a)
        except Exception:
            continue
        if ids in ("screen-text", "screen-read"):
            # The program's screen as a reader gets it: the rows as drawn
            # run together, or the windows a line each.
            parts = []
            for i in range(a.childCount):
                k = a.getChildAtIndex(i)
                if k is not None:
                    parts.append(" ".join(t for t in (k.name or "", text_of(k)) if t))
            out["screen"] += ("" if ids == "screen-text" else "\n").join(p for p in parts if p)
        elif ids == "ending":
            out["ending"] = text_of(a)
        elif ids == "files":
            for r in range(a.childCount):
                row = a.getChildAtIndex(r)
                if row is not None and row.childCount:
                    out["files"].append(text_of(row.getChildAtIndex(0)).strip())
        if "focused" in st:
            try:
                desc = a.description or ""
            except Exception:
                desc = ""
            out["focused"] = {"role": role, "name": name, "description": desc, "id": ids}
        if ("selected" in st or "checked" in st) and role not in ("document web", "frame"):
            out["marked"].append({"role": role, "name": name or text_of(a).strip(), "states": st})
        if role in ("push button", "toggle button") and "showing" in st:
            out["buttons"].append(name)
        try:
            if d < 40:
                stack.extend((a.getChildAtIndex(i), d + 1) for i in range(a.childCount - 1, -1, -1))
        except Exception:
            pass
    return out


# ---- Events -------------------------------------------------------------------

PLACES = ("screen-text", "screen-read", "said", "side", "typed", "ending")


def place(a):
    """The nearest of the page's parts that a is in (by id), or ''."""
    for _ in range(6):
        if a is None:
            return ""
        i = attributes(a).get("id", "")
        if i in PLACES:
            return i
        try:
            a = a.parent
        except Exception:
            return ""
    return ""


def listen(path):
    out = open(path, "w", buffering=1, encoding="utf-8")

    def on_event(e):
        try:
            app = e.host_application.name if e.host_application else ""
        except Exception:
            app = ""
        if "irefox" not in (app or ""):
            return
        s = e.source
        try:
            role, name = s.getRoleName(), s.name
        except Exception:
            role = name = "?"
        data = e.any_data
        if hasattr(data, "getRoleName"):
            try:
                data = "<%s %s>" % (data.getRoleName(), text_of(data)[:200])
            except Exception:
                data = "<?>"
        elif not isinstance(data, (str, int, float, bool, type(None))):
            data = str(data)
        a = attributes(s)
        out.write(json.dumps({"t": time.time(), "type": e.type, "role": role, "name": name, "id": a.get("id", ""),
                              "live": a.get("container-live", ""), "place": place(s), "d1": e.detail1,
                              "d2": e.detail2, "data": data}, ensure_ascii=False) + "\n")

    pyatspi.Registry.registerEventListener(
        on_event, "object:text-changed", "object:children-changed", "object:announcement",
        "object:state-changed:focused", "object:state-changed:selected", "object:state-changed:checked",
        "object:state-changed:busy", "object:property-change:accessible-name", "document:load-complete")
    out.write(json.dumps({"t": time.time(), "type": "listening"}) + "\n")
    pyatspi.Registry.start()


def orca(prefs, debug_file):
    from orca import debug
    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(debug_file, "w")
    from orca import orca as main
    manager = main.getSettingsManager()
    manager.activate(prefs, {})
    sys.path.insert(0, manager.getPrefsDir())
    sys.exit(main.main())


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "listen":
        listen(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "orca":
        orca(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 2 and sys.argv[1] == "state":
        print(json.dumps(state(), ensure_ascii=False))
    else:
        sys.exit(__doc__)
