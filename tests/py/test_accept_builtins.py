#!/usr/bin/python3
"""Built-in failures that need a set-up the case tables cannot make: a
working directory that is gone (pwd) and a file the user may not read
(source, run as an unprivileged user because root reads every file)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from qxenv import NOBODY, env

EXE = os.environ["QXSH"]


class Failures(unittest.TestCase):
    def test_pwd_in_a_removed_directory(self):
        with tempfile.TemporaryDirectory() as tmp:
            gone = os.path.join(tmp, "gone")
            os.mkdir(gone)
            for args, want, status in ((["pwd"], b"os_getcwd err: [No such file or directory]\r\n", 255),
                                       (["-e", "pwd;echo after"],
                                        b"os_getcwd err: [No such file or directory]\r\n\0after\r\n\0", 0)):
                with self.subTest(args=args):
                    if not os.path.isdir(gone):
                        os.mkdir(gone)
                    p = subprocess.run([EXE] + args, capture_output=True, env=env(), cwd=gone, timeout=60,
                                       preexec_fn=lambda: os.rmdir(gone))
                    self.assertEqual((p.returncode, p.stdout), (status, want))

    @unittest.skipUnless(shutil.which("setpriv") and os.geteuid() == 0, "needs root and setpriv")
    def test_source_of_a_file_the_user_may_not_read(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.chmod(tmp, 0o755)
            path = os.path.join(tmp, "s.txt")
            with open(path, "w") as f:
                f.write("echo secret\n")
            os.chmod(path, 0o600)
            p = subprocess.run(NOBODY + [EXE, "-e", "source %s;echo after" % path], capture_output=True, env=env(),
                               cwd="/", timeout=60)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(p.stdout, b"open:[%s] error:Permission denied\r\n\0after\r\n\0" % path.encode())


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
