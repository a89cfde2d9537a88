#!/usr/bin/python3
"""The lua applet at the shell's prompt on a terminal: its read-eval-print
loop, the end of its input (Ctrl-D) handing back to the shell, and a second
run in the same shell that finds the same modules and globals."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptydrive import Pty, ctrl, qxsh_env  # noqa: E402

QXSH = os.environ.get("QXSH", "qxsh")
HINT = "Type `help` to learn how to use prompt"
BANNER = "PUC-Rio qox_vfile"


class LuaAtTheTerminal(unittest.TestCase):
    def test_two_loops_in_one_shell(self):
        with Pty([QXSH], rows=60, cols=120, env=qxsh_env({"QX_LOG_LEVEL": "info"})) as p:
            p.wait_bytes(HINT, timeout=20)
            for word in ("first", "second"):
                mark = p.mark()
                p.send("lua\r")
                p.wait_bytes(BANNER, mark)
                p.wait_bytes("> ", mark)
                mark = p.mark()
                p.send("x = '%s'\r" % word)
                p.send("print(x, type(lfs), _HOST)\r")
                p.wait_bytes("%s\ttable\tfreebsd" % word, mark)
                p.send(ctrl("d"))  # the end of the loop's input
                p.wait_for(lambda q: q.screen.row(q.screen.r) == ">" and q.screen.cursor()[1] == 1, 20.0,
                           "the shell's prompt again")
            p.send("exit\r")
            self.assertEqual(p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
