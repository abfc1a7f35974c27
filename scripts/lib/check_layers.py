#!/usr/bin/env python3
"""Fails when a file includes a header of a layer above its own.

The layers are the tables of docs/architecture.md whose first two columns are "Layer" and
"Files", top layer first. Each row names files as backticked paths: a folder ends in "/", a
brace group lists several names ("exchange.{h,cpp}"), a "*" matches any run of characters within
a name, and a bare name ("frames.h") lies in the folder of the path before it in the same cell. A file matches the row whose path is longest among those it falls under, so a row may
take a file out of a folder named by a row above it. Every C and C++ file under a path of a
table belongs to the table; includes that resolve to no file of the tree (system and generated
headers) are not checked.

    scripts/lib/check_layers.py [ROOT]
"""
import fnmatch
import os
import re
import subprocess
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
CODE = re.compile(r"`([^`]+)`")


def expand(pattern):
    """'src/link/exchange.{h,cpp}' -> ['src/link/exchange.h', 'src/link/exchange.cpp']."""
    match = re.search(r"\{([^}]*)\}", pattern)
    if not match:
        return [pattern]
    head, tail = pattern[: match.start()], pattern[match.end():]
    return [p for choice in match.group(1).split(",") for p in expand(head + choice + tail)]


def tables(text):
    """Each layer table as a list of (layer name, [patterns]), top layer first."""
    found, rows, in_table = [], None, False
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else None
        if cells and len(cells) >= 2 and cells[0] == "Layer" and cells[1] == "Files":
            rows, in_table = [], True
            continue
        if in_table and cells:
            if set(cells[0]) <= set("-: "):
                continue
            patterns, folder = [], None
            for code in CODE.findall(cells[1]):
                if "/" in code:
                    folder = code if code.endswith("/") else code.rsplit("/", 1)[0] + "/"
                elif folder is None or not re.fullmatch(r"[\w.{},*+-]+", code):
                    continue
                else:
                    code = folder + code  # a bare name lies in the folder of the path before it
                patterns.extend(expand(code))
            rows.append((cells[0], patterns))
            continue
        if in_table:
            found.append(rows)
            in_table = False
    if in_table:
        found.append(rows)
    return found


def layer_of(path, table):
    """Index of the row that owns `path` (the longest matching pattern), or None."""
    best, best_len = None, -1
    for index, (_, patterns) in enumerate(table):
        for pattern in patterns:
            if pattern.endswith("/"):
                hit = path.startswith(pattern)
            else:
                hit = fnmatch.fnmatchcase(path, pattern)
            if hit and len(pattern) > best_len:
                best, best_len = index, len(pattern)
    return best


def include_roots(files):
    """Folders an include is looked up in: every 'include' and 'src' folder of the tree."""
    roots = set()
    for f in files:
        parts = Path(f).parts
        for i, part in enumerate(parts[:-1]):
            if part in ("include", "src"):
                roots.add(Path(*parts[: i + 1]))
    return sorted(roots)


def resolve(including, name, known, roots):
    candidates = [Path(including).parent / name] + [root / name for root in roots]
    for candidate in candidates:
        text = os.path.normpath(candidate)
        if text in known:
            return text
    return None


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    architecture = (root / "docs/architecture.md").read_text(encoding="utf-8")
    layer_tables = tables(architecture)
    if not layer_tables:
        print("check_layers: docs/architecture.md has no layer table")
        return 1
    listed = subprocess.run(["git", "-C", str(root), "ls-files", "*.h", "*.cpp", "*.c"],
                            check=True, capture_output=True, text=True).stdout.split()
    tracked = subprocess.run(["git", "-C", str(root), "ls-files"],
                             check=True, capture_output=True, text=True).stdout.split()
    known = set(listed)
    roots = include_roots(listed)
    faults = 0
    for table in layer_tables:
        for row_name, patterns in table:
            for pattern in patterns:
                if not any(f.startswith(pattern) if pattern.endswith("/") else fnmatch.fnmatchcase(f, pattern)
                           for f in tracked):
                    print(f"check_layers: {row_name}: `{pattern}` names no file")
                    faults += 1
        for path in listed:
            own = layer_of(path, table)
            if own is None:
                continue
            text = (root / path).read_text(encoding="utf-8", errors="replace")
            for name in INCLUDE.findall(text):
                target = resolve(path, name, known, roots)
                if target is None:
                    continue
                theirs = layer_of(target, table)
                if theirs is not None and theirs < own:
                    print(f"check_layers: {path} ({table[own][0]}) includes {target} ({table[theirs][0]}), a layer above")
                    faults += 1
    if faults:
        print(f"check_layers: {faults} finding(s); the layer tables are in docs/architecture.md")
        return 1
    print(f"check_layers: {len(layer_tables)} layer table(s) hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
