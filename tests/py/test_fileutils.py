#!/usr/bin/python3
"""ls, du, cmp and tree where a table row cannot reach: ls on a terminal
(columns from the window size, the colour default and LS_COLORS, texts taken
as read), the long format's time rule against the clock, du's directory
totals computed from the file system's own block counts, -x at a mount
point, owner and group names against getent, and the applets typed at the
prompt."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptydrive import Pty, qxsh_env  # noqa: E402

QXSH = os.environ.get("QXSH", "qxsh")
HINT = "Type `help` to learn how to use prompt"


def env(extra=None):
    e = {"PATH": "/usr/bin:/bin", "LANG": "C", "HOME": os.environ.get("HOME", "/root"), "TZ": "UTC"}
    if os.environ.get("ASAN_OPTIONS"):
        e["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
    if extra:
        e.update(extra)
    return e


def run(args, cwd=None, extra=None):
    return subprocess.run([QXSH] + args, capture_output=True, env=env(extra), cwd=cwd, timeout=120)


def touch(path, data=b""):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def on_terminal(args, cols=80, extra=None, cwd=None):
    """The bytes the applet writes to a terminal (its output processing turns LF into CR LF)."""
    with Pty([QXSH] + args, rows=24, cols=cols, env=qxsh_env(extra), cwd=cwd) as p:
        p.wait_exit()
        return bytes(p.out).replace(b"\r\n", b"\n"), p.status


class LsOnATerminal(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="qxls")
        self.d = self.dir.name
        for n in ["aaaaaaaa", "b", "c", "d"]:
            touch(os.path.join(self.d, n))

    def tearDown(self):
        self.dir.cleanup()

    def test_columns_follow_the_window_width(self):
        # 31 columns: width 30, columns of 10, three to a row, down then across.
        out, status = on_terminal(["ls", "--color=never", self.d], cols=31)
        self.assertEqual(status, 0)
        self.assertEqual(out, b"aaaaaaaa  c\nb         d\n")
        out, _ = on_terminal(["ls", "--color=never", self.d], cols=41)
        self.assertEqual(out, b"aaaaaaaa  b         c         d\n")

    def test_columns_variable_wins_over_the_window(self):
        out, _ = on_terminal(["ls", "--color=never", self.d], cols=31, extra={"COLUMNS": "80"})
        self.assertEqual(out, b"aaaaaaaa  b         c         d\n")

    def test_colour_is_on_by_default_on_a_terminal(self):
        cases = [  # (extra environment, arguments, colour expected)
            ({}, [], True),
            ({"LS_COLORS": "none"}, [], False),
            ({"LS_COLORS": ""}, [], False),
            ({"LS_COLORS": "di=01;34"}, [], True),
            ({"TERM": "dumb"}, [], False),
            ({"TERM": "dumb"}, ["--color=auto"], False),
            ({"TERM": "dumb"}, ["--color=always"], True),
            ({"LS_COLORS": "none"}, ["--color=tty"], True),
            ({}, ["--color=never"], False),
            ({}, ["--color=bogus"], True),   # a word that matches nothing leaves the default
            ({}, ["--color=a"], True),       # so does a prefix of two words
            ({"LS_COLORS": "none"}, ["--color=a"], False),
        ]
        for extra, args, colour in cases:
            out, _ = on_terminal(["ls", "-1"] + args + [os.path.join(self.d, "b")], extra=extra)
            with self.subTest(extra=extra, args=args):
                self.assertEqual(b"\x1b[" in out, colour, out)

    def test_texts_taken_as_read_reach_a_terminal_only_as_printable_text(self):
        bad = os.path.join(self.d, "x\x1b[2Jy")
        touch(bad)
        os.symlink("t\x1b]0;title\x07", os.path.join(self.d, "l"))
        out, _ = on_terminal(["ls", "-1", "-Q", "--color=never", self.d])
        self.assertNotIn(b"\x1b", out)
        self.assertIn('"x\ufffd[2Jy"'.encode(), out)
        out, _ = on_terminal(["ls", "-n", "--color=never", os.path.join(self.d, "l")])
        self.assertNotIn(b"\x1b", out)
        self.assertIn(" -> t\ufffd]0;title\ufffd".encode(), out)
        # Into a pipe the quoted name and the target are the bytes as they are.
        p = run(["ls", "-1", "-Q", self.d])
        self.assertIn(b'"x\x1b[2Jy"', p.stdout)


class LsTimeRule(unittest.TestCase):
    """Month, day and time for the last six months (and 899 seconds ahead), else month, day and year."""

    def test_recent_and_old_times(self):
        os.environ["TZ"] = "UTC"
        time.tzset()
        now = int(time.time())
        cases = [("hour_ago", now - 3600, True), ("year_ago", now - 366 * 86400, False),
                 ("five_months", now - 150 * 86400, True), ("seven_months", now - 213 * 86400, False),
                 ("soon", now + 600, True), ("later", now + 7200, False)]
        with tempfile.TemporaryDirectory(prefix="qxls") as d:
            for name, t, _ in cases:
                touch(os.path.join(d, name))
                os.utime(os.path.join(d, name), (t, t))
            out = run(["ls", "-n", d]).stdout.decode()
        lines = {line.split()[-1]: line for line in out.splitlines()}
        for name, t, recent in cases:
            c = time.ctime(t)
            want = c[4:16] + " " if recent else c[4:11] + "%6s" % (c[20:24] + " ")
            with self.subTest(name=name):
                self.assertTrue(lines[name].endswith(" " + want + name), (lines[name], want))

    def test_c_with_l_shows_the_status_change_time_and_sorts_by_name(self):
        with tempfile.TemporaryDirectory(prefix="qxls") as d:
            for n in ["a", "b"]:
                touch(os.path.join(d, n))
                os.utime(os.path.join(d, n), (1000000000, 1000000000))  # 2001
            time.sleep(0.02)
            os.chmod(os.path.join(d, "a"), 0o600)  # a changed last
            out = run(["ls", "-n", "-c", d]).stdout.decode().splitlines()
            self.assertEqual([line.split()[-1] for line in out], ["a", "b"])
            self.assertNotIn("2001", out[0])
            self.assertEqual([line.split()[-1] for line in run(["ls", "-n", d]).stdout.decode().splitlines()],
                             ["a", "b"])
            self.assertIn(" 2001 ", run(["ls", "-n", d]).stdout.decode())
            self.assertEqual(run(["ls", "-c", d]).stdout, b"a\nb\n")
            self.assertEqual(run(["ls", "-c", "-r", d]).stdout, b"b\na\n")


def kib(blocks):
    return (blocks * 512 + 512) // 1024


class DuTrees(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="qxdu")
        self.d = self.dir.name
        touch(os.path.join(self.d, "s/t"), b"x" * 5000)
        touch(os.path.join(self.d, "s/u/v"), b"y")
        touch(os.path.join(self.d, "f"), b"z" * 10000)

    def tearDown(self):
        self.dir.cleanup()

    def blocks(self, rel):
        return os.lstat(os.path.join(self.d, rel)).st_blocks

    def total(self, rel):
        top = os.path.join(self.d, rel)
        n = os.lstat(top).st_blocks
        for root, dirs, files in os.walk(top):
            for x in dirs + files:
                n += os.lstat(os.path.join(root, x)).st_blocks
        return n

    def lines(self, out):
        return {name: int(size) for size, name in (line.split("\t") for line in out.decode().splitlines())}

    def test_no_operand_prints_dot_last_after_its_directories(self):
        p = run(["du"], cwd=self.d)
        self.assertEqual(p.returncode, 0)
        rows = p.stdout.decode().splitlines()
        self.assertEqual(rows[-1], "%d\t." % kib(self.total(".")))
        self.assertEqual(sorted(rows[:-1]), sorted(["%d\t./s/u" % kib(self.total("s/u")),
                                                    "%d\t./s" % kib(self.total("s"))]))
        self.assertLess(rows.index("%d\t./s/u" % kib(self.total("s/u"))), rows.index("%d\t./s" % kib(self.total("s"))))

    def test_a_also_prints_files(self):
        got = self.lines(run(["du", "-a", "."], cwd=self.d).stdout)
        self.assertEqual(set(got), {"./s/t", "./s/u/v", "./s/u", "./s", "./f", "."})
        self.assertEqual(got["./f"], kib(self.blocks("f")))
        self.assertEqual(got["."], kib(self.total(".")))

    def test_s_and_d_0_print_one_line_per_operand(self):
        want = "%d\ts\n%d\tf\n" % (kib(self.total("s")), kib(self.blocks("f")))
        self.assertEqual(run(["du", "-s", "s", "f"], cwd=self.d).stdout.decode(), want)
        self.assertEqual(run(["du", "-d", "0", "s", "f"], cwd=self.d).stdout.decode(), want)
        got = self.lines(run(["du", "-d", "1", "s"], cwd=self.d).stdout)
        self.assertEqual(set(got), {"s/u", "s"})

    def test_bytes_and_total(self):
        got = self.lines(run(["du", "-b", "-a", "-c", "s"], cwd=self.d).stdout)
        self.assertEqual(got["s/t"], 5000)
        self.assertEqual(got["s/u/v"], 1)
        dir_bytes = os.lstat(os.path.join(self.d, "s")).st_size + os.lstat(os.path.join(self.d, "s/u")).st_size
        self.assertEqual(got["s"], 5001 + dir_bytes)
        self.assertEqual(got["total"], got["s"])

    def test_hard_links_in_the_tree_count_once(self):
        os.link(os.path.join(self.d, "s/t"), os.path.join(self.d, "s/t2"))
        once = self.lines(run(["du", "-a", "-b", "s"], cwd=self.d).stdout)
        twice = self.lines(run(["du", "-a", "-b", "-l", "s"], cwd=self.d).stdout)
        self.assertEqual(len([n for n in once if n.startswith("s/t")]), 1)
        self.assertEqual(set(n for n in twice if n.startswith("s/t")), {"s/t", "s/t2"})
        self.assertEqual(twice["s"] - once["s"], 5000)

    def test_h_follows_below_a_followed_operand_and_l_everywhere(self):
        os.symlink("s", os.path.join(self.d, "ls"))
        os.symlink("../f", os.path.join(self.d, "s/lf"))
        plain = self.lines(run(["du", "-a", "-b", "ls"], cwd=self.d).stdout)
        self.assertEqual(plain, {"ls": 1})
        followed = self.lines(run(["du", "-a", "-b", "-L", "s"], cwd=self.d).stdout)
        self.assertEqual(followed["s/lf"], 10000)

    @unittest.skipUnless(os.path.isdir("/dev/shm") and os.stat("/dev/shm").st_dev != os.stat("/dev").st_dev,
                         "needs a file system mounted below /dev")
    def test_x_stays_on_one_device(self):
        inside = run(["du", "-d", "1", "/dev"]).stdout.decode()
        outside = run(["du", "-x", "-d", "1", "/dev"]).stdout.decode()
        self.assertIn("\t/dev/shm\n", inside)
        self.assertNotIn("\t/dev/shm\n", outside)
        self.assertTrue(outside.endswith("\t/dev\n"))


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("getent"), "needs root (chown) and getent")
class NamesAgainstGetent(unittest.TestCase):
    """ls -l shows the names of the machine's own /etc/passwd and /etc/group, as getent finds them."""

    def getent(self, db, key):
        p = subprocess.run(["getent", db, str(key)], capture_output=True, text=True)
        return p.stdout.split(":")[0] if p.returncode == 0 else None

    def test_owner_and_group_names(self):
        with open("/etc/passwd") as f:
            uids = [int(line.split(":")[2]) for line in f if line.count(":") == 6 and not line.startswith("#")]
        with open("/etc/group") as f:
            gids = [int(line.split(":")[2]) for line in f if line.count(":") == 3 and not line.startswith("#")]
        pairs = list(zip(uids[:40], (gids * 2)[:40])) + [(4242424, 4343434)]
        with tempfile.TemporaryDirectory(prefix="qxls") as d:
            for i, (uid, gid) in enumerate(pairs):
                path = os.path.join(d, "f%03d" % i)
                touch(path)
                os.chown(path, uid, gid)
            out = run(["ls", "-l", d]).stdout.decode().splitlines()
        self.assertEqual(len(out), len(pairs))
        for line, (uid, gid) in zip(out, pairs):
            fields = line.split()
            with self.subTest(uid=uid, gid=gid):
                self.assertEqual(fields[1], self.getent("passwd", uid) or str(uid))
                self.assertEqual(fields[2], self.getent("group", gid) or str(gid))


class AtThePrompt(unittest.TestCase):
    def test_the_applets_typed_at_the_prompt(self):
        with tempfile.TemporaryDirectory(prefix="qxfu") as d:
            touch(os.path.join(d, "a/b/f"))
            touch(os.path.join(d, "x"), b"abc")
            touch(os.path.join(d, "y"), b"abd")
            with Pty([QXSH], rows=60, cols=120, env=qxsh_env()) as p:
                p.wait_bytes(HINT, timeout=20)
                p.wait_text(">")
                start = p.mark()
                p.send("pwd\r")
                end = p.wait_bytes(b"\x00", start)  # the end byte of a command
                where = bytes(p.out[start:end]).replace(b"\r", b"").split(b"\n")[1]
                for line, want in [("ls --color=never %s/a/b" % d, "f\n"),
                                   ("du -b %s/x" % d, "3\t%s/x\n" % d),
                                   ("cmp %s/x %s/y" % (d, d), "%s/x %s/y differ: char 3, line 1\n" % (d, d)),
                                   ("tree %s/a/b" % d, "%s/a/b\n\u2514\u2500\u2500 f\n\n0 directories, 1 files\n" % d),
                                   ("pwd", where.decode() + "\n")]:
                    m = p.mark()
                    p.send(line + "\r")
                    end = p.wait_bytes(b"\x00", m)
                    with self.subTest(line=line):
                        self.assertIn(want.encode(), bytes(p.out[m:end]).replace(b"\r", b""))


if __name__ == "__main__":
    unittest.main()
