#!/usr/bin/env python3
"""find on trees a table row cannot build: many entries (output sorted, since
the order is the directory's), links inside and out of the tree, sizes past
4 GiB, file times, -delete (order, links removed as links, failures),
unreadable directories, a failing output and find typed at the prompt.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptydrive import Pty, qxsh_env  # noqa: E402
import qxenv
from qxenv import NOBODY

EXE = os.environ["QXSH"]


def env():
    return qxenv.env(HOME=os.environ.get("HOME", "/root"))


def run(args, cwd, prefix=(), stdout=subprocess.PIPE):
    return subprocess.run(list(prefix) + [EXE, "find"] + args, stdout=stdout, stderr=subprocess.PIPE, env=env(),
                          cwd=cwd, timeout=120)


def write(path, data=b""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Tree(unittest.TestCase):
    """One fixture tree:
        t/a.c  t/B.C  t/s512 (512 bytes)  t/s2k (2048 bytes)  t/big (5 GiB, sparse)
        t/d/e/f.c  t/d/empty/  t/d/hard (a second link of t/a.c)  t/d/x.sh (mode 755)
        t/old (mtime 3 days and 1 hour ago)  t/lnk -> ../out  t/dang -> nowhere
        out/o.c (outside the tree)
    """

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="qxfind")
        top = cls.top = cls.tmp.name
        t = os.path.join(top, "t")
        for rel, data in [("a.c", b"x"), ("B.C", b""), ("s512", b"x" * 512), ("s2k", b"y" * 2048),
                          ("d/e/f.c", b"f"), ("d/x.sh", b"#!/bin/sh\n"), ("old", b"o")]:
            write(os.path.join(t, rel), data)
        os.chmod(os.path.join(t, "d/x.sh"), 0o755)
        os.makedirs(os.path.join(t, "d/empty"))
        os.link(os.path.join(t, "a.c"), os.path.join(t, "d/hard"))
        with open(os.path.join(t, "big"), "wb") as f:
            f.truncate(5 << 30)
        write(os.path.join(top, "out/o.c"), b"o")
        os.symlink("../out", os.path.join(t, "lnk"))
        os.symlink("nowhere", os.path.join(t, "dang"))
        old = time.time() - 3 * 86400 - 3600
        os.utime(os.path.join(t, "old"), (old, old))
        write(os.path.join(top, "ref"))
        os.utime(os.path.join(top, "ref"), (old + 60, old + 60))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def find(self, *args, status=0):
        p = run(list(args), self.top)
        self.assertEqual(p.returncode, status, p.stderr)
        return sorted(p.stdout.decode().splitlines()), p.stderr.decode()

    ALL = ["t", "t/B.C", "t/a.c", "t/big", "t/d", "t/d/e", "t/d/e/f.c", "t/d/empty", "t/d/hard", "t/d/x.sh",
           "t/dang", "t/lnk", "t/old", "t/s2k", "t/s512"]

    def test_selections(self):
        rows = [
            (["t"], ALL := self.ALL),
            (["t", "-name", "*.c"], ["t/a.c", "t/d/e/f.c"]),
            (["t", "-iname", "*.c"], ["t/B.C", "t/a.c", "t/d/e/f.c"]),
            (["t", "-type", "d"], ["t", "t/d", "t/d/e", "t/d/empty"]),
            (["t", "-type", "l"], ["t/dang", "t/lnk"]),
            (["t", "-type", "f", "-name", "s*"], ["t/s2k", "t/s512"]),
            (["t", "-maxdepth", "1", "-type", "d"], ["t", "t/d"]),
            (["t", "-mindepth", "2", "-type", "f"], ["t/d/e/f.c", "t/d/hard", "t/d/x.sh"]),
            (["t", "-path", "t/d/*", "!", "-type", "d"], ["t/d/e/f.c", "t/d/hard", "t/d/x.sh"]),
            (["t", "-name", "d", "-prune", "-o", "-type", "f", "-print"],
             ["t/B.C", "t/a.c", "t/big", "t/old", "t/s2k", "t/s512"]),
            (["t", "-empty"], ["t/B.C", "t/d/empty"]),
            (["t", "-executable", "-type", "f"], ["t/d/x.sh"]),
            (["t", "-samefile", "t/a.c"], ["t/a.c", "t/d/hard"]),
            (["t", "-links", "2", "-type", "f"], ["t/a.c", "t/d/hard"]),
            (["t", "-inum", str(os.stat(os.path.join(self.top, "t/d/x.sh")).st_ino)], ["t/d/x.sh"]),
            (["t", "-regex", "t/d/[a-z]*\\.sh"], ["t/d/x.sh"]),
        ]
        for args, want in rows:
            with self.subTest(args=args):
                self.assertEqual(self.find(*args)[0], want)

    def test_sizes(self):
        rows = [
            (["-size", "1"], ["t/s512"]),
            (["-size", "2k"], ["t/s2k"]),
            (["-size", "512c"], ["t/s512"]),
            (["-size", "+0", "-type", "f"], ["t/a.c", "t/big", "t/d/e/f.c", "t/d/hard", "t/d/x.sh", "t/old",
                                             "t/s2k", "t/s512"]),
            (["-size", "-1c", "-type", "f"], ["t/B.C"]),
            # past 4 GiB: the numbers are 64-bit
            (["-size", "+4194304k"], ["t/big"]),
            (["-size", "5242880k"], ["t/big"]),
            (["-size", "10485760"], ["t/big"]),
            (["-size", "+8388608"], ["t/big"]),
            (["-size", "-8388609", "-size", "+8388607", "-type", "f"], []),
        ]
        for args, want in rows:
            with self.subTest(args=args):
                self.assertEqual(self.find("t", *args)[0], want)

    def test_times(self):
        rows = [
            (["-mtime", "3"], ["t/old"]),
            (["-mtime", "+2"], ["t/old"]),
            (["-mtime", "+3"], []),
            (["-mtime", "-4", "-name", "old"], ["t/old"]),
            (["-mtime", "-3", "-name", "old"], []),
            (["-mmin", "+4378"], ["t/old"]),
            (["-mmin", "+4380"], []),
            (["-mmin", "-4381", "-name", "old"], ["t/old"]),
            (["-mmin", "-4380", "-name", "old"], []),
            (["-atime", "+2"], ["t/old"]),
            (["-ctime", "+0"], []),
            (["-cmin", "-60", "-name", "old"], ["t/old"]),
            (["-newer", "ref", "-name", "old"], []),
            (["-newer", "t/old", "-name", "a.c"], ["t/a.c"]),
            (["!", "-newer", "ref", "-type", "f"], ["t/old"]),
        ]
        for args, want in rows:
            with self.subTest(args=args):
                self.assertEqual(self.find("t", *args)[0], want)

    def test_links_are_followed_only_when_asked(self):
        self.assertEqual(self.find("t/lnk")[0], ["t/lnk"])
        self.assertEqual(self.find("-H", "t/lnk")[0], ["t/lnk", "t/lnk/o.c"])
        self.assertEqual(self.find("-H", "t", "-name", "o.c")[0], [])
        self.assertEqual(self.find("-L", "t", "-name", "o.c")[0], ["t/lnk/o.c"])
        self.assertEqual(self.find("t", "-follow", "-type", "d", "-name", "lnk")[0], ["t/lnk"])
        # a dangling link is still a path of the walk when links are followed
        self.assertEqual(self.find("-L", "t", "-name", "dang")[0], ["t/dang"])
        self.assertEqual(self.find("-L", "t", "-type", "l")[0], ["t/dang"])

    def test_a_loop_of_links_ends_with_status_1(self):
        with tempfile.TemporaryDirectory(prefix="qxfind") as top:
            os.makedirs(os.path.join(top, "l/d"))
            os.symlink("..", os.path.join(top, "l/d/up"))
            p = run(["-L", "l", "-name", "nothing"], top)
            self.assertEqual(p.returncode, 1)
            self.assertEqual(p.stdout, b"")
            self.assertTrue(p.stderr.startswith(b"find: l/d/up/"), p.stderr[:200])


class Delete(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="qxfind")
        self.top = self.tmp.name

    def tearDown(self):
        subprocess.run(["chmod", "-R", "u+rwx", self.top])
        self.tmp.cleanup()

    def p(self, rel):
        return os.path.join(self.top, rel)

    def test_contents_go_before_their_directory(self):
        for rel in ("t/a/b/f", "t/a/g", "t/h"):
            write(self.p(rel))
        p = run(["t", "-print", "-delete"], self.top)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        out = p.stdout.decode().splitlines()
        self.assertEqual(sorted(out), ["t", "t/a", "t/a/b", "t/a/b/f", "t/a/g", "t/h"])
        for path in out:
            parent = os.path.dirname(path)
            if parent:
                self.assertLess(out.index(path), out.index(parent))
        self.assertFalse(os.path.lexists(self.p("t")))

    def test_a_link_in_the_tree_is_removed_as_a_link(self):
        write(self.p("outside/keep"), b"k")
        os.makedirs(self.p("t/sub"))
        os.symlink(self.p("outside"), self.p("t/sub/to_dir"))
        os.symlink(self.p("outside/keep"), self.p("t/to_file"))
        p = run(["t", "-delete"], self.top)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
        self.assertFalse(os.path.lexists(self.p("t")))
        with open(self.p("outside/keep"), "rb") as f:
            self.assertEqual(f.read(), b"k")

    def test_selected_paths_only_and_dot_is_left(self):
        for rel in ("x.o", "y.c", "d/z.o"):
            write(self.p(rel))
        p = run([".", "-name", "*.o", "-delete"], self.top)
        self.assertEqual((p.returncode, p.stdout), (0, b""))
        self.assertEqual(sorted(os.listdir(self.top)), ["d", "y.c"])
        self.assertEqual(os.listdir(self.p("d")), [])
        p = run([".", "-delete"], self.top)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertTrue(os.path.isdir(self.top))
        self.assertEqual(os.listdir(self.top), [])

    def test_a_failed_removal_is_reported_and_the_rest_goes_on(self):
        for rel in ("t/locked/f", "t/free/g"):
            write(self.p(rel))
        os.chmod(self.top, 0o777)
        for d in ("t", "t/free"):
            os.chmod(self.p(d), 0o777)
        os.chmod(self.p("t/locked"), 0o555)
        p = run(["t", "-delete"], self.top, prefix=NOBODY)
        self.assertEqual(p.returncode, 1)
        err = sorted(p.stderr.decode().splitlines())
        self.assertEqual(err, ["find: t/locked/f: Permission denied", "find: t/locked: Directory not empty",
                               "find: t: Directory not empty"])
        self.assertFalse(os.path.lexists(self.p("t/free")))
        self.assertTrue(os.path.exists(self.p("t/locked/f")))


class Failures(unittest.TestCase):
    def test_an_unreadable_directory_is_reported_and_the_walk_goes_on(self):
        with tempfile.TemporaryDirectory(prefix="qxfind") as top:
            for rel in ("t/closed/f", "t/open/g"):
                write(os.path.join(top, rel))
            for d in ("", "t", "t/open"):
                os.chmod(os.path.join(top, d), 0o755)
            os.chmod(os.path.join(top, "t/closed"), 0o300)
            p = run(["t"], top, prefix=NOBODY)
            self.assertEqual(p.returncode, 1)
            self.assertEqual(sorted(p.stdout.decode().splitlines()), ["t", "t/closed", "t/open", "t/open/g"])
            self.assertEqual(p.stderr, b"find: t/closed: Permission denied\n")
            # -empty of it: reported, false; then the walk cannot read it either
            p = run(["t/closed", "-maxdepth", "0", "-empty"], top, prefix=NOBODY)
            self.assertEqual((p.returncode, p.stdout), (1, b""))
            self.assertEqual(p.stderr, b"find: t/closed: Permission denied\n")
            os.chmod(os.path.join(top, "t/closed"), 0o700)

    def test_a_full_output(self):
        with tempfile.TemporaryDirectory(prefix="qxfind") as top:
            write(os.path.join(top, "f"))
            with open("/dev/full", "wb") as full:
                p = run(["."], top, stdout=full)
            self.assertEqual(p.returncode, 1)
            self.assertEqual(p.stderr, b"find: standard output: No space left on device\n")


class AtThePrompt(unittest.TestCase):
    def test_find_typed_at_the_prompt(self):
        with tempfile.TemporaryDirectory(prefix="qxfind") as top:
            for rel in ("t/a.c", "t/d/b.c", "t/d/c.h"):
                write(os.path.join(top, rel))
            with Pty([EXE], rows=40, cols=120, env=qxsh_env()) as p:
                p.wait_bytes("Type `help`")
                m = p.mark()
                p.send("find %s/t -name '*.c'\r" % top)
                p.wait_bytes("b.c", m)
                p.wait_for(lambda q: q.screen.row(q.screen.r) == ">", what="the prompt")
                rows = p.screen.lines()
                got = sorted(r for r in rows if r.startswith(top) and not r.startswith(">"))
                self.assertEqual(got, [top + "/t/a.c", top + "/t/d/b.c"])
                p.send("quit\r")
                self.assertEqual(p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
