#!/usr/bin/python3
"""sed -i when the new file cannot be written: a file size limit that stops the
write of the temporary file, and a directory where no temporary file can be
made (as an unprivileged user, since root may write anywhere). The edited file
must stay exactly as it was and the status must say so. Also: the new file
gets the edited file's mode, owner and group."""
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import unittest
from qxenv import NOBODY, env

EXE = os.environ["QXSH"]


def big_text():
    return b"".join(b"line %d with some text a b c\n" % i for i in range(20000))


class InPlace(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qxsedi")
        os.chmod(self.dir, 0o755)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, data, mode=0o644):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_a_write_stopped_by_the_file_size_limit_keeps_the_original(self):
        data = big_text()
        path = self.write("f", data)

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))

        for args in (["-i", "s/a/b/"], ["-i.bak", "s/a/b/"]):
            with self.subTest(args=args):
                p = subprocess.run([EXE, "sed"] + args + [path], capture_output=True, env=env(), timeout=60,
                                   preexec_fn=limit, cwd=self.dir)
                self.assertEqual(p.returncode, 4)
                self.assertEqual(p.stderr, b"sed: write error\n")
                self.assertEqual(self.read(path), data)
                self.assertFalse(os.path.exists(path + ".bak"))

    @unittest.skipUnless(shutil.which("setpriv") and os.geteuid() == 0, "needs root and setpriv")
    def test_a_directory_without_room_for_the_temporary_file(self):
        sub = os.path.join(self.dir, "ro")
        os.mkdir(sub)
        path = os.path.join(sub, "f")
        with open(path, "wb") as f:
            f.write(b"a\n")
        os.chown(path, 65534, 65534)
        os.chmod(sub, 0o555)
        p = subprocess.run(NOBODY + [EXE, "sed", "-i", "s/a/b/", "ro/f"], capture_output=True, env=env(),
                           timeout=60, cwd=self.dir)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr, b"sed: can't create temp file 'ro/fXXXXXX': Permission denied\n")
        self.assertEqual(self.read(path), b"a\n")
        self.assertEqual(os.listdir(sub), ["f"])

    def test_the_new_file_keeps_mode_owner_and_group(self):
        path = self.write("f", b"a\n", 0o640)
        if os.geteuid() == 0:
            os.chown(path, 65534, 65534)
        before = os.stat(path)
        p = subprocess.run([EXE, "sed", "-i", "s/a/b/", path], capture_output=True, env=env(), timeout=60)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        after = os.stat(path)
        self.assertEqual(self.read(path), b"b\n")
        self.assertNotEqual(before.st_ino, after.st_ino)  # a new file took the name
        self.assertEqual((after.st_mode, after.st_uid, after.st_gid), (before.st_mode, before.st_uid, before.st_gid))
        self.assertEqual(sorted(os.listdir(self.dir)), ["f"])


if __name__ == "__main__":
    unittest.main()
