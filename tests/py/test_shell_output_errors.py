#!/usr/bin/python3
"""The shell's own standard output failing: every run form reports the
system's error on the standard error and ends with a non-zero status, instead
of ending with 0 as if the text had been written.
"""
import os
import subprocess
import unittest
import qxenv

EXE = os.environ["QXSH"]
NO_SPACE = b"qxsh: write error: No space left on device\n"


def env():
    return qxenv.env(HOME=os.environ.get("HOME", "/root"))


def run_to_full(args, stdin=b""):
    with open("/dev/full", "wb") as full:
        p = subprocess.run([EXE] + args, input=stdin, stdout=full, stderr=subprocess.PIPE, env=env(), timeout=30)
    return p.returncode, p.stderr


class FullOutput(unittest.TestCase):
    def test_each_run_form_reports_and_fails(self):
        rows = (
            ("applet mode, a built-in", ["echo", "hi"], b"", 1),
            ("the version option", ["-v"], b"", 1),
            ("a -e string", ["-e", "echo hi"], b"", 1),
            ("exit inside a -e string", ["-e", "echo hi;exit"], b"", 1),
            ("a piped session", [], b"echo hi\n", 1),
            # A status that is already a failure stays the command's own.
            ("applet mode, an unknown command", ["nosuch"], b"", 244),
        )
        for what, args, stdin, status in rows:
            got_status, err = run_to_full(args, stdin)
            self.assertEqual(got_status, status, what)
            self.assertTrue(err.endswith(NO_SPACE), (what, err))
            self.assertEqual(err.count(b"write error"), 1, (what, err))

    def test_output_that_is_written_changes_nothing(self):
        p = subprocess.run([EXE, "-v"], capture_output=True, env=env(), timeout=30)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"1.0.2.0\n", b""))
        p = subprocess.run([EXE, "echo", "hi"], capture_output=True, env=env(), timeout=30)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"hi\r\n", b""))


if __name__ == "__main__":
    unittest.main()
