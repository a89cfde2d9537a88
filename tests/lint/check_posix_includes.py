#!/usr/bin/env python3
# Fails when a source file outside the platform's os/posix directory includes
# a POSIX system header without a line in posix_includes.txt, or on a stale line.
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", ".."), "src")
PLATFORM = "lib/libpal/os/posix/"

# The system's own interfaces; the C and C++ standard headers are not among them.
POSIX = re.compile(
    r"^\s*#\s*include\s*<((?:sys|netinet|arpa|net|linux)/[\w/]+|unistd|termios|fcntl|signal|dirent|poll|pwd|grp"
    r"|dlfcn|pthread|sched|netdb|spawn|syslog|utime|glob|fnmatch|regex|strings|libgen|wordexp|ftw|semaphore"
    r"|aio|mqueue|termio|utmpx?|ifaddrs|resolv)\.h>",
    re.M)


def allowed():
    table = {}
    with open(os.path.join(HERE, "posix_includes.txt")) as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(None, 1)
            if len(parts) < 2:
                sys.exit(f"posix_includes.txt:{n}: {parts[0]} has no reason")
            table[parts[0]] = parts[1]
    return table


def includers():
    found = {}
    for root, _, files in os.walk(SRC):
        for name in files:
            if not name.endswith((".c", ".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, SRC)
            if rel.startswith(PLATFORM):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                heads = POSIX.findall(f.read())
            if heads:
                found[rel] = heads
    return found


def main():
    table, found = allowed(), includers()
    bad = 0
    for rel in sorted(found):
        if rel not in table:
            print(f"src/{rel}: includes {', '.join(h + '.h' for h in found[rel])}: call the os_ layer "
                  f"(src/{PLATFORM}) or add the file to tests/lint/posix_includes.txt with a reason")
            bad += 1
    for rel in sorted(table):
        if rel not in found:
            print(f"tests/lint/posix_includes.txt: src/{rel} includes no POSIX header (any more): remove its line")
            bad += 1
    print(f"{len(found)} files outside src/{PLATFORM} include POSIX headers, {len(table)} listed")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
