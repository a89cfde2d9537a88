#!/usr/bin/python3
"""grep and sed over inputs larger than their read buffers: lines that cross
buffer ends, one line of several megabytes, matches at the first and last
byte, many fixed strings. The selected lines are checked against a plain
line-by-line model of the option's rule, so the chunked search must give
exactly what one line at a time gives."""
import os
import random
import re
import subprocess
import tempfile
import unittest
from qxenv import env

EXE = os.environ["QXSH"]


def make_lines(seed):
    rnd = random.Random(seed)
    words = ["alpha", "beta", "Gamma", "delta", "needle", "NeEdLe", "hay", "x", "", "foo_bar", "zeta9"]
    lines = []
    for i in range(60000):
        n = rnd.choice([0, 1, 3, 8, 20, 200])
        lines.append(" ".join(rnd.choice(words) for _ in range(n)))
    lines[1000] = "needle" + "h" * 3_000_000 + "needle"  # longer than any read buffer
    lines[-1] = "last needle"
    return lines


class Large(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="qxgrepl")
        cls.lines = make_lines(7)
        cls.path = os.path.join(cls.dir, "data")
        with open(cls.path, "w") as f:
            f.write("\n".join(cls.lines))  # no final line feed
        words = ["w%dx" % i for i in range(3000)] + ["Gamma", "zeta9"]
        cls.words = os.path.join(cls.dir, "words")
        with open(cls.words, "w") as f:
            f.write("\n".join(words) + "\n")
        cls.wordset = words

    @classmethod
    def tearDownClass(cls):
        for n in os.listdir(cls.dir):
            os.unlink(os.path.join(cls.dir, n))
        os.rmdir(cls.dir)

    def grep(self, *args):
        p = subprocess.run([EXE, "grep"] + list(args) + [self.path], capture_output=True, env=env(), timeout=120)
        self.assertEqual(p.stderr, b"")
        return p.stdout.decode(), p.returncode

    def want(self, pred, numbered=False, invert=False):
        out = []
        for i, line in enumerate(self.lines, 1):
            if pred(line) != invert:
                out.append(("%d:" % i if numbered else "") + line + "\n")
        return "".join(out)

    def test_selected_lines_equal_the_line_by_line_rule(self):
        cases = [
            (["needle"], lambda l: "needle" in l, False, False),
            (["-F", "needle"], lambda l: "needle" in l, False, False),
            (["-n", "needle"], lambda l: "needle" in l, True, False),
            (["-v", "needle"], lambda l: "needle" in l, False, True),
            (["-vn", "needle"], lambda l: "needle" in l, True, True),
            (["-i", "needle"], lambda l: "needle" in l.lower(), False, False),
            (["-E", "beta|zeta9"], lambda l: "beta" in l or "zeta9" in l, False, False),
            (["-w", "x"], lambda l: re.search(r"(?<![A-Za-z0-9_])x(?![A-Za-z0-9_])", l) is not None, False, False),
            (["-E", "^delta"], lambda l: l.startswith("delta"), False, False),
            (["-F", "-f", self.words], lambda l: any(w in l for w in ("Gamma", "zeta9")), False, False),
            (["-Fi", "-f", self.words], lambda l: "gamma" in l.lower() or "zeta9" in l.lower(), False, False),
            (["-x", ""], lambda l: l == "", False, False),
        ]
        for args, pred, numbered, invert in cases:
            with self.subTest(args=args):
                out, status = self.grep(*args)
                want = self.want(pred, numbered, invert)
                self.assertEqual(out, want)
                self.assertEqual(status, 0 if want else 1)

    def test_counts(self):
        out, _ = self.grep("-c", "needle")
        self.assertEqual(out, "%d\n" % sum("needle" in l for l in self.lines))
        out, _ = self.grep("-vc", "needle")
        self.assertEqual(out, "%d\n" % sum("needle" not in l for l in self.lines))

    def test_sed_over_the_same_input(self):
        p = subprocess.run([EXE, "sed", "s/needle/N/g;/^$/d", self.path], capture_output=True, env=env(),
                           timeout=120)
        want = "\n".join(l.replace("needle", "N") for l in self.lines if l != "")
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(p.stdout.decode(), want)


if __name__ == "__main__":
    unittest.main()
