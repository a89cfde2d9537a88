#!/usr/bin/python3
"""sed and grep reading a pipe that stays open: each line's output must come
out without waiting for the end of the input (as when following a growing
log). grep answers each line at once; sed reads one line ahead (to know the
last line), so a line's output comes when the next line has arrived."""
import os
import select
import subprocess
import unittest
from qxenv import env

EXE = os.environ["QXSH"]


def read_line(f, timeout=20):
    out = b""
    while not out.endswith(b"\n"):
        r, _, _ = select.select([f], [], [], timeout)
        if not r:
            return out
        b = os.read(f.fileno(), 1)
        if not b:
            return out
        out += b
    return out


class Pipe(unittest.TestCase):
    def check(self, args, lines, want, rest=b""):
        p = subprocess.Popen([EXE] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env())
        try:
            for line, expect in zip(lines, want):
                p.stdin.write(line)
                p.stdin.flush()
                self.assertEqual(read_line(p.stdout), expect)
            p.stdin.close()
            self.assertEqual(p.stdout.read(), rest)
            self.assertEqual(p.wait(timeout=20), 0)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()

    def test_grep_shows_each_selected_line_at_once(self):
        self.check(["grep", "-n", "a"], [b"xa1\n", b"b\nya2\n"], [b"1:xa1\n", b"3:ya2\n"])

    def test_sed_shows_each_line_once_the_next_has_come(self):
        self.check(["sed", "s/a/X/"], [b"a1\na2\n", b"a3\n"], [b"X1\n", b"X2\n"], b"X3\n")


if __name__ == "__main__":
    unittest.main()
