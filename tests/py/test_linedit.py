#!/usr/bin/python3
"""The interactive prompt in a pseudo-terminal: typing and editing, cursor
keys, wrapped lines, history recall and search, completion, the pager,
Ctrl-C, Ctrl-D, Ctrl-G, Ctrl-L, Ctrl-Z, window resizes, a long paste, and the
plain line reads when the input is no terminal."""
import os
import re
import string
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptydrive import Pty, alt, ctrl, qxsh_env  # noqa: E402

QXSH = os.environ.get("QXSH", "qxsh")
HINT = "Type `help` to learn how to use prompt"
MORE = "*** Press <Space> or <Enter> to continue . . ."
ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def start(rows=24, cols=80, env=None):
    p = Pty([QXSH], rows=rows, cols=cols, env=qxsh_env(env))
    try:
        p.wait_bytes(HINT, timeout=20)
        wait_line(p, "")
    except BaseException:
        p.close()
        raise
    return p


def wait_line(p, text, timeout=10.0):
    """Waits until the cursor's screen row shows the prompt and text, with the
    cursor right after the text (a line that fits one screen row)."""
    want = ">" + text

    def ready(q):
        r, c = q.screen.cursor()
        return q.screen.row(r) == want.rstrip() and c == len(want)
    p.wait_for(ready, timeout, "prompt line %r" % want)


def not_found(name):
    return "command not found: [%s]" % name


def plain(data):
    """Output bytes without colour and cursor codes, as text."""
    return ANSI.sub(b"", bytes(data)).decode("latin-1")


class Editing(unittest.TestCase):
    def test_typing_and_editing(self):
        with start() as p:
            p.send("abc")
            p.key("left", "left")
            p.send("X", ctrl("a"), "Y")
            p.key("end")
            p.send("Z")
            p.key("backspace")
            wait_line(p, "YaXbc")
            m = p.mark()
            p.key("enter")
            p.wait_bytes(not_found("YaXbc"), m)
            wait_line(p, "")
            # Word keys, case change, cut and paste.
            p.send("hello.world", alt("b"), alt("u"), ctrl("a"), ctrl("k"), ctrl("y"), ctrl("y"))
            wait_line(p, "hello.WORLDhello.WORLD")
            p.send(ctrl("a"), alt("d"), ctrl("e"), ctrl("w"))
            wait_line(p, "")
            p.send("ab", ctrl("t"), "  cd")
            p.key("left", "left")
            p.send(alt("\\"))
            wait_line_cursor(p, "bacd", 2)
            m = p.mark()
            p.key("enter")
            p.wait_bytes(not_found("bacd"), m)

    def test_cursor_keys(self):
        with start() as p:
            p.send("abcd", b"\x1b[1~", "1", b"\x1b[4~", "2", b"\x1b[D\x1b[D", "3", b"\x1b[C", "4")
            wait_line_cursor(p, "1abc3d42", 7)
            p.key("home")
            wait_line_cursor(p, "1abc3d42", 0)
            p.send(b"\x1b[1;5C")  # Ctrl-Right: after the word
            wait_line_cursor(p, "1abc3d42", 8)
            p.key("left", "left", "right")
            wait_line_cursor(p, "1abc3d42", 7)
            p.key("delete")
            wait_line_cursor(p, "1abc3d4", 7)
            m = p.mark()
            p.key("enter")
            p.wait_bytes(not_found("1abc3d4"), m)

    def test_line_that_wraps(self):
        cols = 20
        with start(rows=12, cols=cols) as p:
            text = (string.ascii_letters + string.digits)[:50]
            p.send(text)
            rows = wrapped(">" + text, cols)
            y = wait_rows(p, rows)
            self.assertEqual(p.screen.cursor(), (y + 2, 11))
            p.key("home")
            p.wait_for(lambda q: q.screen.cursor() == (y, 1), what="cursor at the start")
            p.send("Q")
            wait_rows(p, wrapped(">Q" + text, cols), y)
            p.wait_for(lambda q: q.screen.cursor() == (y, 2), what="cursor after the insert")
            # Up and Down move by screen line inside the text.
            p.key("down")
            p.wait_for(lambda q: q.screen.cursor() == (y + 1, 2), what="cursor one screen line down")
            p.key("backspace")
            left = "Q" + text[:19] + text[20:]
            wait_rows(p, wrapped(">" + left, cols), y)
            m = p.mark()
            p.key("enter")
            p.wait_bytes(not_found(left), m)
            # A line that ends exactly at the right margin puts the cursor on the next row.
            wait_line(p, "")
            p.send("x" * (cols - 1))
            p.wait_for(lambda q: q.screen.row(q.screen.r - 1) == ">" + "x" * (cols - 1) and q.screen.cursor()[1] == 0,
                       what="cursor on the row after a full one")

    def test_long_paste_stays_responsive(self):
        with start() as p:
            word = "p" * 3997
            m = p.mark()
            p.send("zz " + word + "\r")  # one write, as a paste arrives
            at = p.wait_bytes(not_found("zz"), m, timeout=30)
            # The terminal did not echo the paste: the text was drawn once.
            drawn = plain(p.out[m:at])
            self.assertEqual(drawn.count("p"), 3997)
            wait_prompt_after(p, at)
            m = p.mark()
            p.key("f2")  # the whole line is in the history
            p.wait_bytes("   1  zz " + word, m)


class History(unittest.TestCase):
    def test_recall(self):
        with start() as p:
            for cmd in ("first", "second", "third"):
                m = p.mark()
                p.send(cmd + "\r")
                p.wait_bytes(not_found(cmd), m)
                wait_line(p, "")
            p.key("up", "up")
            wait_line(p, "second")
            p.key("up", "up")
            wait_line(p, "first")
            p.key("down")
            wait_line(p, "second")
            p.key("down", "down")
            wait_line(p, "")
            p.send("typed")
            p.key("pgup")
            wait_line(p, "first")
            p.key("pgdn")
            wait_line(p, "typed")
            p.send(ctrl("u"), ctrl("p"))
            wait_line(p, "third")
            m = p.mark()
            p.key("enter")
            p.wait_bytes(not_found("third"), m)
            wait_line(p, "")
            m = p.mark()
            p.key("f2")
            p.wait_bytes("   1  first\r\n   2  second\r\n   3  third\r\n", m)

    def test_pattern_search(self):
        with start() as p:
            for cmd in ("alpha1", "beta", "Alpha2", "gamma"):
                m = p.mark()
                p.send(cmd + "\r")
                p.wait_bytes(not_found(cmd), m)
                wait_line(p, "")
            m = p.mark()
            p.send("typed", ctrl("r"))
            p.wait_bytes("Input Patterns <F1> help: ", m)
            p.send("alpha -beta\r")
            p.wait_bytes("   1  alpha1\r\n   2  Alpha2\r\n", m)
            p.wait_bytes("Input history id: ", m)
            p.send("2\r")
            wait_line(p, "Alpha2")
            m = p.mark()
            p.key("enter")
            p.wait_bytes(not_found("Alpha2"), m)
            wait_line(p, "")  # keys typed before the prompt would meet the terminal's own line mode
            # One match: the id prompt offers 1; a wrong id keeps the typed line.
            m = p.mark()
            p.send("mine", ctrl("r"), "gam\r")
            p.wait_bytes("   1  gamma\r\n", m)
            p.wait_for(lambda q: q.screen.row(q.screen.r) == "Input history id: 1", what="id 1 offered")
            p.send(ctrl("h"), "7\r")
            p.wait_bytes("Invalid history id: 7", m)
            wait_line(p, "mine")
            p.send(ctrl("x"))
            p.key("f4")  # the line as patterns: here empty, all lines
            p.wait_for(lambda q: q.screen.row(q.screen.r) == "Input Patterns <F1> help:", what="F4 prompt")
            p.send(ctrl("g"))
            wait_line(p, "")


class Completion(unittest.TestCase):
    def listed_names(self, p):
        """Every command name, as Alt-= lists them for an empty line."""
        m = p.mark()
        p.send(alt("="))
        p.pump(1.0)
        lines = plain(p.out[m:]).replace("\r", "").split("\n")[1:]
        names = []
        for line in lines:
            if line.startswith(">"):
                break
            names += line.split()[:1] if line.strip() else []
        return names

    def test_command_names(self):
        with start(rows=200) as p:
            names = self.listed_names(p)
            if not names:
                self.skipTest("the command tables have no rows yet")
            wait_line(p, "")
            lower = [n.lower() for n in names]
            # One match: the shortest prefix that only one name has. A whole
            # name is a command already and offers nothing, so the prefix is
            # shorter than the name.
            single = None
            for n in names:
                for k in range(1, len(n)):
                    if sum(1 for x in lower if x.startswith(n[:k].lower())) == 1:
                        single = (n, n[:k])
                        break
                if single:
                    break
            self.assertIsNotNone(single, names)
            p.send(single[1] + "\t")
            wait_line(p, single[0] + " ")
            p.send(ctrl("g"))
            wait_line(p, "")
            # Several matches: every name with that first letter is listed.
            first = next((n[0] for n in names if sum(1 for x in lower if x[0] == n[0].lower()) > 1), None)
            if first is None:
                self.skipTest("no two command names share a first letter")
            group = [n for n in names if n[0].lower() == first.lower()]
            shared = os.path.commonprefix([g.lower() for g in group])
            m = p.mark()
            p.send(first + "\t")
            wait_line(p, group[0][:len(shared)])
            listing = plain(p.out[m:])
            for g in group:
                self.assertIn(g, listing)
            p.send(ctrl("g"))


class Pager(unittest.TestCase):
    def test_help_pages(self):
        with start(rows=10) as p:
            m = p.mark()
            p.key("f1")
            p.wait_bytes(MORE, m)
            first_page = plain(p.out[m:])
            self.assertIn(" Misc Commands", first_page)
            self.assertNotIn("| Ctrl-A, Home", first_page)
            m2 = p.mark()
            p.send(" ")
            p.wait_bytes(MORE, m2)
            self.assertIn("| Ctrl-A, Home", plain(p.out[m2:]))
            m3 = p.mark()
            p.send("q")  # any other key ends the listing
            wait_line(p, "")
            self.assertNotIn(" Control Commands", plain(p.out[m3:]))
            self.assertNotIn(MORE, p.screen.visible())  # the pause line was erased


class ControlKeys(unittest.TestCase):
    def test_ctrl_c_ends_with_status_1(self):
        with start() as p:
            p.send("abc")
            wait_line(p, "abc")
            p.send(ctrl("c"))
            self.assertEqual(p.wait_exit(), 1)
            attrs = termios.tcgetattr(p.master)
            self.assertTrue(attrs[3] & termios.ICANON and attrs[3] & termios.ECHO, "terminal mode restored")

    def test_ctrl_d(self):
        with start() as p:
            m = p.mark()
            p.send(ctrl("d"))  # empty line: abandoned, the session goes on
            p.wait_for(lambda q: q.out.find(b">", m) >= 0 and q.screen.row(q.screen.r) == ">", what="new prompt")
            p.send("abc")
            p.key("left")
            p.send(ctrl("d"), ctrl("d"))  # deletes under the cursor, then nothing at the end
            wait_line(p, "ab")
            m2 = p.mark()
            p.key("enter")
            p.wait_bytes(not_found("ab"), m2)
            self.assertNotIn("command not found", plain(p.out[m:m2]))

    def test_ctrl_g_abandons(self):
        with start() as p:
            p.send("abc")
            wait_line(p, "abc")
            m = p.mark()
            p.send(ctrl("g"))
            wait_line(p, "")
            p.send("zz\r")
            p.wait_bytes(not_found("zz"), m)
            self.assertNotIn(not_found("abc"), plain(p.out[m:]))

    def test_ctrl_l_clears_the_screen(self):
        with start() as p:
            p.send("abc", ctrl("l"))
            p.wait_for(lambda q: q.screen.row(0) == ">abc" and q.screen.cursor() == (0, 4), what="line on a clear screen")

    def test_ctrl_z_stops_and_redraws(self):
        with start() as p:
            p.send("abc")
            wait_line(p, "abc")
            p.send(ctrl("z"))
            deadline = time.monotonic() + 10
            while proc_state(p.proc.pid) != "T":
                self.assertLess(time.monotonic(), deadline, "process did not stop")
                time.sleep(0.05)
            m = p.mark()
            os.kill(p.proc.pid, 18)  # SIGCONT
            p.wait_bytes("abc", m)
            wait_line(p, "abc")
            p.send("d\r")
            p.wait_bytes(not_found("abcd"), m)

    def test_resize_redraws(self):
        with start(cols=40) as p:
            p.send("abcdef")
            wait_line(p, "abcdef")
            m = p.mark()
            p.resize(24, 4)
            p.wait_bytes("\x1b[J", m)
            p.wait_for(lambda q: q.screen.row(q.screen.r - 1) == ">abc" and q.screen.row(q.screen.r) == "def",
                       what="line redrawn at the new width")
            p.send("\r")
            p.wait_bytes(not_found("abcdef"), m)

    def test_keyboard_debug_mode(self):
        with start() as p:
            m = p.mark()
            p.send(b"\x1e")  # Ctrl-^
            p.wait_bytes("Enter keyboard debug mode, <Ctrl-C> to exit debug", m)
            p.send("a", ctrl("c"))
            p.wait_bytes(" 97 0x61 (a)", m)
            wait_line(p, "")
            p.send("ok\r")
            p.wait_bytes(not_found("ok"), m)


class PlainInput(unittest.TestCase):
    def test_pipe_reads_plain_lines(self):
        r = subprocess.run([QXSH], input=b"abc\r\nxyz\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env=qxsh_env(), timeout=30)
        out = r.stdout.decode("latin-1")
        self.assertIn(not_found("abc"), out)
        self.assertIn(not_found("xyz"), out)
        self.assertNotIn(">", out)  # no prompt
        self.assertEqual(r.returncode, 0)

    def test_dumb_terminal_reads_plain_lines(self):
        with Pty([QXSH], env=qxsh_env({"TERM": "DUMB"})) as p:
            p.wait_bytes(HINT, timeout=20)
            m = p.mark()
            p.send("abc\r")
            p.wait_bytes(not_found("abc"), m)
            self.assertNotIn(">", plain(p.out[m:]))


def wait_line_cursor(p, text, pos, timeout=10.0):
    want = ">" + text
    p.wait_for(lambda q: q.screen.row(q.screen.r) == want and q.screen.cursor()[1] == 1 + pos, timeout,
               "line %r with the cursor at %d" % (want, pos))


def wait_prompt_after(p, at):
    p.wait_for(lambda q: q.out.find(b">", at) >= 0 and q.screen.row(q.screen.r) == ">", what="prompt")


def wrapped(all_text, cols):
    return [all_text[i:i + cols] for i in range(0, len(all_text), cols)]


def wait_rows(p, rows, y=None):
    """Waits until consecutive screen rows show the given texts; returns the first row's index."""
    found = []

    def ready(q):
        for top in ([y] if y is not None else range(q.screen.rows - len(rows) + 1)):
            if all(q.screen.row(top + i) == rows[i] for i in range(len(rows))):
                found[:] = [top]
                return True
        return False
    p.wait_for(ready, what="rows %r" % rows)
    return found[0]


def proc_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


if __name__ == "__main__":
    unittest.main(verbosity=2)
