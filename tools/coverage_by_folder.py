#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Sums a gcovr JSON summary (--json-summary) by folder and prints line and
branch coverage for each folder and in all.

    coverage_by_folder.py SUMMARY.json
"""
import json
import os
import sys


def main():
    with open(sys.argv[1]) as f:
        summary = json.load(f)
    folders = {}
    for entry in summary["files"]:
        folder = os.path.dirname(entry["filename"]) or "."
        t = folders.setdefault(folder, [0, 0, 0, 0])
        t[0] += entry["line_covered"]
        t[1] += entry["line_total"]
        t[2] += entry["branch_covered"]
        t[3] += entry["branch_total"]

    def pct(a, b):
        return f"{100.0 * a / b:5.1f}%" if b else "    -"

    print(f"{'folder':<20} {'lines':>17} {'branches':>17}")
    total = [0, 0, 0, 0]
    for folder in sorted(folders):
        t = folders[folder]
        total = [x + y for x, y in zip(total, t)]
        print(f"{folder + '/':<20} {pct(t[0], t[1])} {t[0]:>4}/{t[1]:<5} {pct(t[2], t[3])} {t[2]:>4}/{t[3]:<5}")
    t = total
    print(f"{'all':<20} {pct(t[0], t[1])} {t[0]:>4}/{t[1]:<5} {pct(t[2], t[3])} {t[2]:>4}/{t[3]:<5}")


if __name__ == "__main__":
    main()
