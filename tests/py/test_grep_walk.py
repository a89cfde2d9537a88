#!/usr/bin/python3
"""grep -r and -R over trees the case tables cannot build: symbolic links to
files, to directories and to nothing, a FIFO (never opened, so the walk does
not block), and a file the user may not read (run unprivileged: root reads
everything)."""
import os
import shutil
import subprocess
import tempfile
import unittest
from qxenv import NOBODY, env

EXE = os.environ["QXSH"]


class Walk(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qxgrepw")
        os.chmod(self.dir, 0o755)
        d = os.path.join(self.dir, "d")
        os.makedirs(os.path.join(d, "sub"))
        os.makedirs(os.path.join(self.dir, "other"))
        for rel, text in (("d/a", "hit a\n"), ("d/sub/b", "hit b\n"), ("other/c", "hit c\n")):
            with open(os.path.join(self.dir, rel), "w") as f:
                f.write(text)
        os.symlink("../other", os.path.join(d, "linkdir"))
        os.symlink("a", os.path.join(d, "linkfile"))
        os.mkfifo(os.path.join(d, "fifo"))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def grep(self, args, pre=()):
        return subprocess.run(list(pre) + [EXE, "grep"] + args, capture_output=True, env=env(), cwd=self.dir,
                              timeout=30)

    def lines(self, p):
        return sorted(p.stdout.decode().splitlines())

    def test_r_follows_links_to_files_only_and_skips_the_fifo(self):
        p = self.grep(["-r", "hit", "d"])
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(self.lines(p), ["d/a:hit a", "d/linkfile:hit a", "d/sub/b:hit b"])

    def test_R_follows_links_to_directories(self):
        p = self.grep(["-R", "hit", "d"])
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(self.lines(p), ["d/a:hit a", "d/linkdir/c:hit c", "d/linkfile:hit a", "d/sub/b:hit b"])

    def test_a_dangling_link_is_reported_and_the_walk_goes_on(self):
        os.symlink("nowhere", os.path.join(self.dir, "d", "dangling"))
        p = self.grep(["-r", "hit", "d"])
        self.assertEqual(self.lines(p), ["d/a:hit a", "d/linkfile:hit a", "d/sub/b:hit b"])
        self.assertEqual(p.stderr, b"grep: d/dangling: No such file or directory\n")
        self.assertEqual(p.returncode, 0)

    @unittest.skipUnless(shutil.which("setpriv") and os.geteuid() == 0, "needs root and setpriv")
    def test_an_unreadable_file_is_status_2_and_s_silences_it(self):
        secret = os.path.join(self.dir, "d", "secret")
        with open(secret, "w") as f:
            f.write("hit secret\n")
        os.chmod(secret, 0o600)
        p = self.grep(["-r", "hit", "d"], NOBODY)
        self.assertEqual(p.returncode, 2)
        self.assertEqual(p.stderr, b"grep: d/secret: Permission denied\n")
        self.assertIn("d/a:hit a", self.lines(p))
        p = self.grep(["-rs", "hit", "d"], NOBODY)
        self.assertEqual((p.returncode, p.stderr), (2, b""))
        p = self.grep(["hit", "d/secret", "d/a"], NOBODY)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (2, b"d/a:hit a\n", b"grep: d/secret: Permission denied\n"))


if __name__ == "__main__":
    unittest.main()
