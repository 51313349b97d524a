#!/usr/bin/env python3
"""Fails when a source file includes what its room may not: the rooms and
what each may include are the table in CONTRIBUTING.md, read from there, so
the guide and the code cannot drift apart.

In the table's last column `dir/` allows anything under dir, `dir/*.h` the
headers right in it, a file name that file, and "anything" everything.
Only quoted includes are checked; a file's own folder is always allowed.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def rooms():
    """[(room pattern, allowed patterns or None for anything)] from the guide."""
    with open(os.path.join(ROOT, "CONTRIBUTING.md")) as f:
        text = f.read()
    table = text.split("## The rooms and what each may touch", 1)[1].split("\n\n", 2)[1]
    found = []
    for row in table.splitlines()[2:]:
        cells = [c.strip() for c in row.strip().strip("|").split("|")]
        names = re.findall(r"`([^`]+)`", cells[0])
        allowed = None if cells[2] == "anything" else re.findall(r"`([^`]+)`", cells[2])
        found.extend((name, allowed) for name in names)
    if not found:
        sys.exit("check-includes: no rooms table in CONTRIBUTING.md")
    return found


def glob(pattern):
    return "".join("[^/]*" if c == "*" else re.escape(c) for c in pattern)


def matches(pattern, path):
    if pattern.endswith("/"):
        return re.match(glob(pattern), path) is not None
    return re.fullmatch(glob(pattern), path) is not None


def room_of(path, table):
    """The most particular room a file is in: src/platform/*/ before src/platform/."""
    inside = [room for room in table if re.match(glob(room[0]), path)]
    return max(inside, key=lambda room: len(room[0]), default=None)


def main():
    table = rooms()
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], cwd=ROOT, capture_output=True,
                           text=True, check=True).stdout.split()
    bad = 0
    for path in files:
        room = room_of(path, table)
        if room is None or room[1] is None:
            continue
        with open(os.path.join(ROOT, path), errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            if os.path.exists(os.path.join(ROOT, os.path.dirname(path), included)):
                continue  # beside it
            if not any(matches(p, included) for p in room[1]):
                print('%s: includes "%s", which %s may not (CONTRIBUTING.md)' %
                      (path, included, room[0]))
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
