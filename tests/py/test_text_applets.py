#!/usr/bin/python3
"""cut, split, tr, uniq and sleep where a table row cannot reach: sleep ended
by stop signals and by Ctrl-C at the prompt (as another command ends there),
the modes of the files split and uniq make under different umasks, inputs
larger than the read blocks compared with a model, and a read error of tr.
"""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptydrive import Pty, ctrl, qxsh_env  # noqa: E402

EXE = os.environ["QXSH"]
HINT = "Type `help` to learn how to use prompt"


def env():
    e = {"PATH": "/usr/bin:/bin", "LANG": "C", "HOME": os.environ.get("HOME", "/root")}
    for k in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
        if os.environ.get(k):
            e[k] = os.environ[k]
    return e


def run(args, stdin=b"", cwd=None, preexec=None):
    return subprocess.run([EXE] + args, input=stdin, capture_output=True, env=env(), cwd=cwd, timeout=300,
                          preexec_fn=preexec)


class SleepEnds(unittest.TestCase):
    def interrupted(self, args, signo):
        p = subprocess.Popen([EXE] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=env())
        try:
            time.sleep(0.5)
            self.assertIsNone(p.poll(), "sleep %r ended by itself" % args)
            start = time.monotonic()
            p.send_signal(signo)
            p.communicate(timeout=60)
            return p.returncode, time.monotonic() - start
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()

    def test_stop_signals_end_every_long_form(self):
        forms = (["sleep", "100"], ["sleep", "inf"], ["sleep", "INFINITY"], ["sleep", "4294967295"],
                 ["sleep", "3000000000"], ["-e", "sleep Infinite;cut -b1"])
        for args in forms:
            for signo in (signal.SIGINT, signal.SIGTERM, signal.SIGQUIT):
                with self.subTest(args=args, signo=signo):
                    status, took = self.interrupted(args, signo)
                    self.assertEqual(status, 0)
                    self.assertLess(took, 30)

    def test_ctrl_c_at_the_prompt_ends_sleep_as_it_ends_another_command(self):
        results = {}
        for line in ("sleep 100", "sort"):
            with Pty([EXE], rows=30, cols=100, env=qxsh_env()) as p:
                p.wait_bytes(HINT, timeout=30)
                p.wait_for(lambda q: q.screen.row(q.screen.r) == ">", 10.0, "the prompt")
                p.send(line + "\r")
                time.sleep(0.5)
                self.assertIsNone(p.proc.poll(), line)
                p.send(ctrl("c"))
                results[line] = p.wait_exit(timeout=60)
        self.assertEqual(results["sleep 100"], results["sort"])
        self.assertEqual(results["sleep 100"], 0)


class AtTheTerminal(unittest.TestCase):
    def test_cut_and_uniq_show_each_line_as_it_is_complete(self):
        def row_shown(text):
            return lambda q: text in q.screen.lines()

        with Pty([EXE], rows=30, cols=100, env=qxsh_env()) as p:
            p.wait_bytes(HINT, timeout=30)
            for line, typed, shown in (("cut -b2", ["pqr"], "q"), ("uniq -c", ["x", "x", "y"], "      2 x")):
                p.wait_for(lambda q: q.screen.row(q.screen.r) == ">", 10.0, "the prompt")
                at = p.mark()
                p.send(line + "\r")
                time.sleep(0.3)
                for t in typed:
                    p.send(t + "\r")
                p.wait_for(row_shown(shown), 20.0, "%r before the end of the input" % shown)
                p.send(ctrl("d"))
                p.wait_bytes(b"\0", start=at, timeout=20)
            self.assertIn("      1 y", p.screen.lines())

    def test_tr_and_split_at_the_prompt(self):
        # The program starts in its own directory: the prefix names the scratch directory.
        with tempfile.TemporaryDirectory() as d, Pty([EXE], rows=30, cols=100, env=qxsh_env()) as p:
            p.wait_bytes(HINT, timeout=30)
            p.wait_for(lambda q: q.screen.row(q.screen.r) == ">", 10.0, "the prompt")
            at = p.mark()
            p.send("tr a-z A-Z\r")
            time.sleep(0.3)
            p.send("shout\r")
            p.wait_for(lambda q: "SHOUT" in q.screen.lines(), 20.0, "the translated line")
            p.send(ctrl("d"))
            p.wait_bytes(b"\0", start=at, timeout=20)
            at = p.mark()
            p.send("split -l 1 - %s/part_\r" % d)
            time.sleep(0.3)
            p.send("one\r", "two\r", ctrl("d"))
            p.wait_bytes(b"\0", start=at, timeout=20)
            for name, want in (("part_aa", b"one\n"), ("part_ab", b"two\n")):
                with open(os.path.join(d, name), "rb") as f:
                    self.assertEqual(f.read(), want)


class CreatedFileModes(unittest.TestCase):
    def test_split_and_uniq_files_get_0666_less_the_umask(self):
        # The program sets the umask 022 at its start, whatever it inherits.
        for mask in (0o022, 0o077, 0o000, 0o027):
            with self.subTest(umask=oct(mask)), tempfile.TemporaryDirectory() as d:
                with open(os.path.join(d, "in"), "wb") as f:
                    f.write(b"a\na\nb\n")
                for args in (["split", "-l", "1", "in"], ["uniq", "in", "u.out"]):
                    p = run(args, cwd=d, preexec=lambda: os.umask(mask))
                    self.assertEqual((p.returncode, p.stderr), (0, b""), args)
                for name in ("xaa", "xab", "xac", "u.out"):
                    mode = os.stat(os.path.join(d, name)).st_mode & 0o7777
                    self.assertEqual(oct(mode), oct(0o666 & ~0o022), name)


def tr_model(data, s1, s2=None, delete=False, squeeze=False):
    table = {c: c for c in range(256)}
    if s2:
        for i, c in enumerate(s1):
            table[c] = s2[i] if i < len(s2) else s2[-1]
    in1, in2 = set(s1), set(s2 or b"")
    out, last = bytearray(), None
    for c in data:
        if delete and c in in1:
            continue
        m = table[c]
        if squeeze and m == last and (c in in1 or m in in2):
            continue
        out.append(m)
        last = m
    return bytes(out)


class LargeInputs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        rnd = random.Random(19)
        cls.data = bytes(rnd.choice(b"aabbbc\r\0\n xyz") for _ in range(600000)) + rnd.randbytes(300000)

    def test_tr_forms_agree_with_a_model(self):
        cases = ((["a-c", "A-C"], dict(s1=b"abc", s2=b"ABC")),
                 (["-d", "\\r\\0a"], dict(s1=b"\r\0a", delete=True)),
                 (["-s", "ab"], dict(s1=b"ab", squeeze=True)),
                 (["-s", "abc", "xy"], dict(s1=b"abc", s2=b"xy", squeeze=True)),
                 (["-ds", "\\n", "b"], dict(s1=b"\n", s2=b"b", delete=True, squeeze=True)))
        for args, model in cases:
            with self.subTest(args=args):
                p = run(["tr"] + args, stdin=self.data)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.stdout, tr_model(self.data, **model))

    def test_split_pieces_join_to_the_input(self):
        with tempfile.TemporaryDirectory() as d:
            p = run(["split", "-b", "100000", "-", "b_"], stdin=self.data, cwd=d)
            self.assertEqual(p.returncode, 0, p.stderr)
            names = sorted(n for n in os.listdir(d) if n.startswith("b_"))
            sizes = [os.path.getsize(os.path.join(d, n)) for n in names]
            self.assertEqual(sizes, [100000] * 9)
            joined = b"".join(open(os.path.join(d, n), "rb").read() for n in names)
            self.assertEqual(joined, self.data)
            p = run(["split", "-l", "5000", "-", "l_"], stdin=self.data, cwd=d)
            self.assertEqual(p.returncode, 0, p.stderr)
            names = sorted(n for n in os.listdir(d) if n.startswith("l_"))
            pieces = [open(os.path.join(d, n), "rb").read() for n in names]
            self.assertEqual(b"".join(pieces), self.data)
            self.assertTrue(all(x.count(b"\n") == 5000 for x in pieces[:-1]))
            self.assertLessEqual(pieces[-1].count(b"\n"), 5000)

    def test_cut_of_a_line_longer_than_the_buffers(self):
        line = b"x" * 3000000 + b":" + b"y" * 2000000 + b"\n"
        p = run(["cut", "-d:", "-f2"], stdin=line + b"a:b\n")
        self.assertEqual(p.stdout, b"y" * 2000000 + b"\nb\n")
        p = run(["cut", "-b2999999-3000002"], stdin=line)
        self.assertEqual(p.stdout, b"xx:y\n")

    def test_uniq_count_wider_than_seven_digits(self):
        p = run(["uniq", "-c"], stdin=b"x\n" * 12345678 + b"y\n")
        self.assertEqual(p.stdout, b"12345678 x\n      1 y\n")


class InputKept(unittest.TestCase):
    def test_outputs_that_are_the_standard_input_file_are_refused(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "f")
            with open(path, "wb") as f:
                f.write(b"a\na\n")
            with open(path, "rb") as f:
                p = subprocess.run([EXE, "uniq", "-", path], stdin=f, capture_output=True, env=env(), timeout=60)
            self.assertEqual((p.returncode, p.stderr), (1, b"uniq: '%s' would overwrite input\n" % path.encode()))
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"a\na\n")
            os.rename(path, os.path.join(d, "xaa"))
            with open(os.path.join(d, "xaa"), "rb") as f:
                p = subprocess.run([EXE, "split"], stdin=f, capture_output=True, env=env(), timeout=60, cwd=d)
            self.assertEqual((p.returncode, p.stderr), (1, b"split: 'xaa' would overwrite input\n"))
            with open(os.path.join(d, "xaa"), "rb") as f:
                self.assertEqual(f.read(), b"a\na\n")


class ReadErrors(unittest.TestCase):
    def test_tr_on_a_directory(self):
        d = os.open(".", os.O_RDONLY)
        try:
            p = subprocess.run([EXE, "tr", "a", "b"], stdin=d, capture_output=True, env=env(), timeout=60)
        finally:
            os.close(d)
        self.assertEqual((p.returncode, p.stderr), (1, b"tr: read error: Is a directory\n"))


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
