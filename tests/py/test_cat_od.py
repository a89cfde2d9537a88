#!/usr/bin/env python3
"""cat and od where a table row cannot reach: output descriptors that fail
(a full device, a closed pipe), inputs larger than the copy buffer, named
pipes that deliver their data slowly, an output file that is also an input,
a skip on a standard input redirected from a file, and the standard input
after od.
"""
import os
import random
import subprocess
import tempfile
import threading
import time
import unittest
import qxenv

EXE = os.environ["QXSH"]


def env():
    return qxenv.env(HOME=os.environ.get("HOME", "/root"))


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


class InputIsOutput(unittest.TestCase):
    """cat F >> F would copy F onto its own end until the disk is full."""

    def test_cat_refuses_the_output_file_and_copies_the_rest(self):
        with tempfile.TemporaryDirectory(prefix="qxcatod") as d:
            target, other = os.path.join(d, "F"), os.path.join(d, "G")
            with open(target, "wb") as f:
                f.write(b"abc\n")
            with open(other, "wb") as f:
                f.write(b"x\n")
            for args, stdin, err in ((["cat", other, "F", other], None, b"cat: F: input file is output file\n"),
                                     (["cat", "-"], "F", b"cat: -: input file is output file\n"),
                                     (["cat"], "F", b"cat: -: input file is output file\n")):
                with open(target, "rb") as f:
                    before = f.read()
                with open(target, "ab") as out:
                    src = open(os.path.join(d, stdin), "rb") if stdin else subprocess.DEVNULL
                    p = subprocess.run([EXE] + args, stdin=src, stdout=out, stderr=subprocess.PIPE, env=env(),
                                       cwd=d, timeout=10)
                    if stdin:
                        src.close()
                self.assertEqual((p.returncode, p.stderr), (1, err), args)
                with open(target, "rb") as f:
                    after = f.read()
                self.assertEqual(after, before + (b"x\nx\n" if len(args) == 4 else b""), args)

    def test_a_terminal_or_other_character_device_may_be_both(self):
        p = subprocess.run([EXE, "cat", "/dev/null", "-"], stdin=open("/dev/null", "rb"),
                           stdout=open("/dev/null", "wb"), stderr=subprocess.PIPE, env=env(), timeout=20)
        self.assertEqual((p.returncode, p.stderr), (0, b""))


class SkipOnRedirectedInput(unittest.TestCase):
    """A skip on a standard input that is a regular file moves the bytes shown, not only the address."""

    def test_the_skip_positions_the_standard_input(self):
        with tempfile.TemporaryDirectory(prefix="qxcatod") as d:
            for name, data in (("f", b"abcdefghijklmnop"), ("g", b"AB"), ("h", b"0123")):
                with open(os.path.join(d, name), "wb") as f:
                    f.write(data)
            rows = (
                (["od", "-c", "+4"], b"0000004   e   f   g   h   i   j   k   l   m   n   o   p\n0000020\n"),
                (["od", "-c", "+4", "-"], b"0000004   e   f   g   h   i   j   k   l   m   n   o   p\n0000020\n"),
                # Two bytes of the skip pass over g and go on into the standard input.
                (["od", "-c", "+4", "g", "-"],
                 b"0000004   c   d   e   f   g   h   i   j   k   l   m   n   o   p\n0000022\n"),
                # A skip past the standard input's end goes on into the next file.
                (["od", "-c", "+22", "-", "h"], b"0000022   2   3\n0000024\n"),
            )
            for args, want in rows:
                with open(os.path.join(d, "f"), "rb") as src:
                    p = subprocess.run([EXE] + args, stdin=src, capture_output=True, env=env(), cwd=d, timeout=20)
                self.assertEqual((p.returncode, p.stderr, p.stdout), (0, b"", want), args)

    def test_the_skip_counts_from_where_the_standard_input_stands(self):
        with tempfile.TemporaryDirectory(prefix="qxcatod") as d:
            path = os.path.join(d, "f")
            with open(path, "wb") as f:
                f.write(b"0123456789")
            with open(path, "rb") as src:
                src.seek(3)
                p = subprocess.run([EXE, "od", "-c", "+2"], stdin=src, capture_output=True, env=env(), timeout=20)
            self.assertEqual(p.stdout, b"0000002   5   6   7   8   9\n0000007\n")


class StandardInputAfterOd(unittest.TestCase):
    def test_a_later_cat_still_reads_the_standard_input(self):
        with tempfile.TemporaryDirectory(prefix="qxcatod") as d:
            with open(os.path.join(d, "f"), "wb") as f:
                f.write(b"F")
            p = run(["-e", "od -c f; cat"], stdin=b"still here\n", cwd=d)
            self.assertEqual(p.stdout, b"0000000   F\n0000001\n\0still here\n\0")


if __name__ == "__main__":
    unittest.main()
