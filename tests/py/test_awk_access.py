#!/usr/bin/env python3
"""awk and files the user may not read or write: run as an unprivileged user, each failure gets its
message and status 1, and nothing is reported as success."""
import os
import shutil
import subprocess
import tempfile
import unittest
from qxenv import NOBODY, env

EXE = os.environ["QXSH"]


@unittest.skipUnless(shutil.which("setpriv") and os.geteuid() == 0, "needs root and setpriv")
class Access(unittest.TestCase):
    def run_nobody(self, args, cwd):
        return subprocess.run(NOBODY + [EXE, "awk"] + args, capture_output=True, env=env(), cwd=cwd, timeout=60)

    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        os.chmod(self.tmp, 0o755)
        self.secret = os.path.join(self.tmp, "secret")
        with open(self.secret, "w") as f:
            f.write("hidden\n")
        os.chmod(self.secret, 0o600)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_unreadable_input_operand(self):
        p = self.run_nobody(["{ print }", "secret"], self.tmp)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (1, b"", b"awk: secret: Permission denied\n"))

    def test_unreadable_program_file(self):
        p = self.run_nobody(["-f", "secret"], self.tmp)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr, b"awk: can't open 'secret': Permission denied\n")

    def test_getline_from_an_unreadable_file_returns_minus_one(self):
        p = self.run_nobody(['BEGIN { print (getline l < "secret"), (ERRNO == 13) }'], self.tmp)
        self.assertEqual((p.returncode, p.stdout), (0, b"-1 1\n"))

    def test_output_to_a_file_in_a_directory_the_user_may_not_write(self):
        p = self.run_nobody(['BEGIN { print "x" > "new" }'], self.tmp)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr, b"awk: can't open 'new': Permission denied\n")
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "new")))


if __name__ == "__main__":
    unittest.main()
