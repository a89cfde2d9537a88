#!/usr/bin/env python3
"""The log file of a running program, named with -o or QX_LOG_FILE.

Each line carries the date and time with microseconds, the level name padded
to five, the process id, "---", the thread name in brackets, the tag, the
function name and the message.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

EXE = os.environ["QXSH"]

HEADER = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} "


def run(args, stdin=b"", env_add=None):
    env = {"PATH": "/usr/bin:/bin", "LANG": "C", "HOME": os.environ.get("HOME", "/root")}
    if os.environ.get("ASAN_OPTIONS"):
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
    env.update(env_add or {})
    p = subprocess.run([EXE] + args, input=stdin, capture_output=True, env=env, timeout=60)
    return p.returncode, p.stdout, p.stderr


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


class LogFileOption(unittest.TestCase):
    def test_o_receives_lines_with_their_header(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "run.log")
            status, out, _ = run(["-o", path, "-l", "verb"], stdin=b"nosuchcmd\n")
            self.assertEqual(status, 0)
            text = read(path)
            line = re.compile(HEADER + r"VERB  (\d+) --- \[[^\]]+\] mish \w+\(\): cmd=\[nosuchcmd\]")
            m = line.search(text)
            self.assertIsNotNone(m, text)
            self.assertTrue(all(re.match(HEADER, l) for l in text.splitlines()), text)
            self.assertTrue(text.endswith("\n"))

    def test_level_err_keeps_the_file_empty(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "quiet.log")
            status, _, _ = run(["-o", path, "-l", "err"], stdin=b"nosuchcmd\n")
            self.assertEqual(status, 0)
            self.assertEqual(read(path), "")

    def test_applet_mode_takes_the_file_from_the_environment(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "applet.log")
            status, _, _ = run(["nosuchcmd"], env_add={"QX_LOG_FILE": path, "QX_LOG_LEVEL": "dbg"})
            self.assertNotEqual(status, 0)
            self.assertRegex(read(path), HEADER + r"DEBUG \d+ --- \[[^\]]+\] mish ")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
