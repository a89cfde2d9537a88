#!/usr/bin/python3
"""The built-in commands typed at the prompt of a terminal: each one's output
on the screen, the end byte after it, and the completion of show items, call
items and settable variables with their ranges."""
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptydrive import Pty, ctrl, qxsh_env  # noqa: E402

QXSH = os.environ.get("QXSH", "qxsh")
HINT = "Type `help` to learn how to use prompt"
CALL_DESCS = (("kill", "Execute exit() to exit the process"), ("null", "null memory access exception"),
              ("thread_except", "Thread exception handling test"), ("stack_over", "Test thread stack exceeded limit"),
              ("tlog", "Test All log level output"))
CALL_ITEMS = ["call %s -- %s" % item for item in CALL_DESCS]


def wait_prompt(p, text=""):
    want = ">" + text

    def ready(q):
        r, c = q.screen.cursor()
        return q.screen.row(r) == want.rstrip() and c == len(want)
    p.wait_for(ready, 10.0, "prompt line %r" % want)


def start():
    p = Pty([QXSH], rows=60, cols=120, env=qxsh_env())
    try:
        p.wait_bytes(HINT, timeout=20)
        wait_prompt(p)
    except BaseException:
        p.close()
        raise
    return p


def command(p, line):
    """Types a line and returns the screen rows it produced, up to the next prompt."""
    before = len(p.screen.lines())
    p.send(line + "\r")
    p.wait_for(lambda q: len(q.screen.lines()) > before and q.screen.row(q.screen.r) == ">" and
               q.screen.cursor()[1] == 1, 10.0, "the prompt after %r" % line)
    rows = p.screen.lines()  # the screen model draws no tab: "\t-h" shows as "-h"
    start_row = max(i for i, r in enumerate(rows[:-1]) if r == ">" + line)
    return rows[start_row + 1:-1]


class BuiltinsAtTheTerminal(unittest.TestCase):
    def test_each_builtin_prints_its_text(self):
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "s.txt")
            with open(script, "w") as f:
                f.write("echo one\n# comment\necho two\n")
            with start() as p:
                self.assertEqual(command(p, "echo hi   there"), ["hi there"])
                self.assertEqual(command(p, "set log.level warn"), [])
                self.assertEqual(command(p, "show dvar"), ["log.level=warn"])
                self.assertEqual(command(p, "show nosuch"), ["error: The show variable 'nosuch' does not exist"])
                self.assertEqual(command(p, "call"), ["call application commands"] + CALL_ITEMS)
                self.assertEqual(command(p, "pwd"), [os.path.dirname(os.path.realpath(QXSH))])
                self.assertEqual(command(p, "alias ll=\"echo a b\""), [])
                self.assertEqual(command(p, "ll c"), ["a b c"])
                self.assertEqual(command(p, "unalias ll nos"), ["nos not found"])
                self.assertEqual(command(p, "ll"), ["command not found: [ll]", HINT])
                self.assertEqual(command(p, "QX_TERM_A=1 2"), [])
                self.assertIn("QX_TERM_A=1 2", command(p, "env"))
                command(p, "unset QX_TERM_A")
                self.assertNotIn("QX_TERM_A=1 2", command(p, "env"))
                self.assertEqual(command(p, "source " + script), ["one", "two"])
                self.assertEqual(command(p, "help pwd"), ["pwd", "Print working directory", "-h Display this help"])
                self.assertEqual(command(p, "? unset"),
                                 ["unset [var ...]", "Cancel environment variable", "-h Display this help"])
                p.send("quit\r")
                self.assertEqual(p.wait_exit(), 0)

    def test_every_output_ends_with_its_end_byte(self):
        with start() as p:
            m = p.mark()
            p.send("echo hi\r")
            p.wait_bytes("hi", m)
            wait_prompt(p)
            out = bytes(p.out[m:])
            tail = out[out.index(b"\nhi") + 3:]
            self.assertIn(b"\0", tail)
            self.assertTrue(tail[:tail.index(b"\0")].strip(b"\r\n") == b"", out)
            p.send("exit\r")
            self.assertEqual(p.wait_exit(), 0)


class ItemCompletion(unittest.TestCase):
    def test_show_item_name(self):
        with start() as p:
            p.send("show d\t")
            wait_prompt(p, "show dvar ")
            p.send(ctrl("g"))
            wait_prompt(p)
            p.send("show ll\t")
            wait_prompt(p, "show llog ")
            p.send("\r")
            wait_prompt(p)

    def test_show_lists_every_item_with_its_description(self):
        with start() as p:
            p.send("show \t")
            p.wait_text("View program Dynamic variable")
            text = p.screen.text()
            for name, desc in (("info", "View program running global info"), ("memory", "View program memory stats"),
                               ("llog", "show last log"), ("dvar", "View program Dynamic variable")):
                self.assertRegex(text, r"(?m)^%s +%s$" % (name, desc))

    def test_call_item_name_and_listing(self):
        with start() as p:
            p.send("call st\t")
            wait_prompt(p, "call stack_over ")
            p.send(ctrl("g"))
            wait_prompt(p)
            p.send("call \t")
            p.wait_text("Test All log level output")
            text = p.screen.text()
            for name, desc in CALL_DESCS:
                self.assertRegex(text, r"(?m)^%s +%s$" % (name, re.escape(desc)))

    def test_set_variable_and_its_range(self):
        with start() as p:
            p.send("set log.l\t")
            wait_prompt(p, "set log.level ")
            p.send("w\t")
            wait_prompt(p, "set log.level warn ")
            p.send("\r")
            wait_prompt(p)
            self.assertEqual(command(p, "show dvar"), ["log.level=warn"])

    def test_set_range_listing(self):
        with start() as p:
            p.send("set log.level \t")
            p.wait_text("crit")
            listing = p.screen.text().split(">set log.level", 1)[1]
            for member in ("verb", "dbg", "info", "noti", "warn", "err", "crit"):
                self.assertIn(member, listing)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
