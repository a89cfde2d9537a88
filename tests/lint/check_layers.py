#!/usr/bin/env python3
# Walks the #include "..." lines of src/ and fails on an edge between two
# libraries that layers.txt does not allow (an allowed edge may stay unused).
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..")
SRC = os.path.join(ROOT, "src")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def library_of(rel):
    """The library of a path under src/ or of an include name (relative to src/lib or src)."""
    parts = rel.split("/")
    if parts[0] == "lib":
        parts = parts[1:]
    if parts[0] == "opt":
        return "opt/" + parts[1] if len(parts) > 1 else None
    return parts[0] if len(parts) > 1 else None


def table():
    edges = {}
    with open(os.path.join(HERE, "layers.txt")) as f:
        for n, line in enumerate(f, 1):
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            if len(line) < 2:
                sys.exit(f"layers.txt:{n}: an edge needs a library and the library it uses")
            edges[(line[0], line[1])] = set(line[2:])
    return edges


def includes():
    for root, _, files in os.walk(SRC):
        for name in sorted(files):
            if not name.endswith((".c", ".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, SRC)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                line = text.count("\n", 0, m.start()) + 1
                yield rel, line, m.group(1)


def main():
    edges = table()
    used = set()
    bad = 0
    for rel, line, header in includes():
        src, dst = library_of(rel), library_of(header)
        if src is None or dst is None or src == dst:
            continue  # a file's own library, or a header beside the file
        allowed = edges.get((src, dst))
        if allowed is None or (allowed and header not in allowed):
            why = "no edge" if allowed is None else "the edge allows only " + ", ".join(sorted(allowed))
            print(f"src/{rel}:{line}: {src} includes {header} of {dst}: {why} in tests/lint/layers.txt")
            bad += 1
            continue
        used.add((src, dst))
    for edge in sorted(set(edges) - used):
        print(f"note: {edge[0]} may use {edge[1]}, and does not yet")
    print(f"{len(used)} edges between libraries, {len(edges)} allowed")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
