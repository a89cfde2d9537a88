#!/usr/bin/env python3
"""cat and od where a table row cannot reach: output descriptors that fail
(a full device, a closed pipe), inputs larger than the copy buffer, named
pipes that deliver their data slowly, and the standard input after od.
"""
import os
import random
import subprocess
import tempfile
import threading
import time
import unittest

EXE = os.environ["QXSH"]


def env():
    e = {"PATH": "/usr/bin:/bin", "LANG": "C", "HOME": os.environ.get("HOME", "/root")}
    if os.environ.get("ASAN_OPTIONS"):
        e["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
    return e


def run(args, stdin=b"", stdout=subprocess.PIPE, cwd=None):
    return subprocess.run([EXE] + args, input=stdin, stdout=stdout, stderr=subprocess.PIPE, env=env(),
                          cwd=cwd, timeout=120)


class FailingOutput(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="qxcatod")
        self.file = os.path.join(self.dir.name, "f")
        with open(self.file, "wb") as f:
            f.write(b"some data\n" * 1000)

    def tearDown(self):
        self.dir.cleanup()

    def test_cat_to_a_full_device(self):
        with open("/dev/full", "wb") as full:
            p = run(["cat", self.file], stdout=full)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr, b"cat: write error: No space left on device\n")

    def test_od_to_a_full_device(self):
        with open("/dev/full", "wb") as full:
            p = run(["od", "-c", self.file], stdout=full)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr, b"od: write error: No space left on device\n")

    def test_cat_into_a_closed_pipe(self):
        big = os.path.join(self.dir.name, "big")
        with open(big, "wb") as f:
            f.write(os.urandom(8 << 20))
        r, w = os.pipe()
        p = subprocess.Popen([EXE, "cat", big], stdout=w, stderr=subprocess.PIPE, env=env())
        os.close(w)
        os.read(r, 1)
        os.close(r)
        _, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(err, b"cat: write error: Broken pipe\n")


class LargeInputs(unittest.TestCase):
    def test_cat_copies_many_buffers_exactly(self):
        data = random.Random(7).randbytes((5 << 20) + 12345)
        with tempfile.NamedTemporaryFile() as f:
            f.write(data)
            f.flush()
            self.assertEqual(run(["cat", f.name]).stdout, data)
            self.assertEqual(run(["cat", "-", f.name], stdin=data).stdout, data + data)

    def test_od_of_a_large_input_folds_and_ends(self):
        data = b"\0" * (1 << 20) + b"x" * 16 + b"\0" * 16 + b"y"
        p = run(["od", "-x"], stdin=data)
        self.assertEqual(p.returncode, 0)
        self.assertEqual(p.stdout,
                         b"0000000 0000 0000 0000 0000 0000 0000 0000 0000\n*\n"
                         b"4000000 7878 7878 7878 7878 7878 7878 7878 7878\n"
                         b"4000020 0000 0000 0000 0000 0000 0000 0000 0000\n"
                         b"4000040 0079\n4000041\n")


class NamedPipes(unittest.TestCase):
    def feed_slowly(self, path, pieces):
        def writer():
            with open(path, "wb", buffering=0) as f:
                for piece in pieces:
                    f.write(piece)
                    time.sleep(0.05)
        t = threading.Thread(target=writer)
        t.start()
        return t

    def test_readers_wait_for_slow_data(self):
        with tempfile.TemporaryDirectory(prefix="qxcatod") as d:
            fifo = os.path.join(d, "fifo")
            for applet, want in (("cat", b"abcdefghij"),
                                 ("od", b"0000000   a   b   c   d   e   f   g   h   i   j\n0000012\n")):
                os.mkfifo(fifo)
                t = self.feed_slowly(fifo, [b"ab", b"cde", b"fghij"])
                args = [applet, fifo] if applet == "cat" else [applet, "-c", fifo]
                p = run(args)
                t.join()
                os.unlink(fifo)
                self.assertEqual((p.returncode, p.stderr), (0, b""), applet)
                self.assertEqual(p.stdout, want, applet)

    def test_od_skip_on_a_pipe_reads_past_it(self):
        with tempfile.TemporaryDirectory(prefix="qxcatod") as d:
            fifo = os.path.join(d, "fifo")
            os.mkfifo(fifo)
            t = self.feed_slowly(fifo, [b"0123", b"4567", b"89"])
            p = run(["od", "-c", "+6", fifo])
            t.join()
            self.assertEqual(p.returncode, 0)
            self.assertEqual(p.stdout, b"0000006   6   7   8   9\n0000012\n")


class StandardInputAfterOd(unittest.TestCase):
    def test_a_later_cat_still_reads_the_standard_input(self):
        with tempfile.TemporaryDirectory(prefix="qxcatod") as d:
            with open(os.path.join(d, "f"), "wb") as f:
                f.write(b"F")
            p = run(["-e", "od -c f; cat"], stdin=b"still here\n", cwd=d)
            self.assertEqual(p.stdout, b"0000000   F\n0000001\n\0still here\n\0")


if __name__ == "__main__":
    unittest.main()
