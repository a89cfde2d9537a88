#!/usr/bin/python3
"""The program started with a standard descriptor closed.

Files the program opens (the log file, the configuration) must never take
descriptor 0, 1 or 2: the session would read its commands from the log file
or write its output and banner into it. A closed standard input reads as
empty, closed outputs discard what is written to them.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import qxenv

EXE = os.environ["QXSH"]
HEADER = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} (CRIT |ERROR|WARN |NOTI |INFO |DEBUG|VERB ) \d+ --- \[")


def env():
    return qxenv.env(HOME=os.environ.get("HOME", "/root"))


def run_closed(fd, args, stdin=b""):
    """Runs the program with descriptor fd closed; the others are pipes."""
    p = subprocess.Popen([EXE] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=env(), preexec_fn=lambda: os.close(fd))
    out, err = p.communicate(stdin, timeout=60)
    return p.returncode, out, err


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


class ClosedStandardDescriptors(unittest.TestCase):
    def test_closed_input_never_reads_the_log_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "run.log")
            ini = os.path.join(tmp, "a.ini")
            with open(log, "w") as f:
                f.write("echo FROM_THE_LOG\n")
            with open(ini, "w") as f:
                f.write("[log]\nfile_mode = a\n")
            # At level info no line reaches the file, so a reader sharing its
            # descriptor would start at the old line.
            status, out, _ = run_closed(0, ["-c", ini, "-o", log])
            self.assertEqual(status, 0)
            self.assertNotIn(b"FROM_THE_LOG", out)
            self.assertEqual(read(log), "echo FROM_THE_LOG\n")

    def test_closed_output_keeps_the_log_file_clean(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "run.log")
            status, _, _ = run_closed(1, ["-o", log, "-l", "verb"], stdin=b"echo hello\n")
            self.assertEqual(status, 0)
            text = read(log)
            self.assertIn("cmd=[echo hello]", text)
            self.assertNotIn("\0", text)
            for line in text.splitlines():
                self.assertRegex(line, HEADER, text)

    def test_closed_error_output_keeps_the_log_file_clean(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "run.log")
            status, out, _ = run_closed(2, ["-o", log, "-l", "verb"], stdin=b"echo hello\n")
            self.assertEqual(status, 0)
            self.assertIn(b"hello\r\n\0", out)
            text = read(log)
            self.assertIn("cmd=[echo hello]", text)
            for line in text.splitlines():
                self.assertRegex(line, HEADER, text)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
