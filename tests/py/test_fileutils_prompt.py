#!/usr/bin/python3
"""The questions of rm, cp and mv typed at the prompt of a terminal: the
question on the screen, the answer as one typed line, and the prompt back;
and a write-protected file, which is asked about only on a terminal."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptydrive import Pty, qxsh_env  # noqa: E402

QXSH = os.environ.get("QXSH", "qxsh")
HINT = "Type `help` to learn how to use prompt"


def at_prompt(q):
    r, c = q.screen.cursor()
    return q.screen.row(r) == ">" and c == 1


def start():
    p = Pty([QXSH], rows=40, cols=160, env=qxsh_env())
    try:
        p.wait_bytes(HINT, timeout=20)
        p.wait_for(at_prompt, 10.0, "the first prompt")
    except BaseException:
        p.close()
        raise
    return p


def ask(p, line, question, answer):
    """Types a command, waits for its question, answers it and waits for the prompt."""
    m = p.mark()
    p.send(line + "\r")
    p.wait_bytes(question, m, timeout=20)
    p.send(answer + "\r")
    p.wait_for(lambda q: q.out.find(b"\n", q.out.find(question.encode(), m)) >= 0 and at_prompt(q), 20.0,
               "the prompt after answering %r" % question)


class QuestionsAtThePrompt(unittest.TestCase):
    def test_answers_are_typed_lines(self):
        with tempfile.TemporaryDirectory(prefix="qxprompt") as tmp:
            a, b, keep = (os.path.join(tmp, n) for n in ("a", "b", "keep"))
            for path, text in ((a, "new"), (b, "old"), (keep, "k")):
                with open(path, "w") as f:
                    f.write(text)
            with start() as p:
                ask(p, "rm -i " + keep, "rm: remove '%s'? " % keep, "n")
                self.assertTrue(os.path.exists(keep))
                ask(p, "cp -i %s %s" % (a, b), "cp: overwrite '%s'? " % b, "y")
                with open(b) as f:
                    self.assertEqual(f.read(), "new")
                ask(p, "mv -i %s %s" % (b, a), "mv: overwrite '%s'? " % a, "no")
                self.assertTrue(os.path.exists(b))
                ask(p, "rm -i " + keep, "rm: remove '%s'? " % keep, "  yes")
                self.assertFalse(os.path.exists(keep))
                p.send("quit\r")
                self.assertEqual(p.wait_exit(), 0)

    @unittest.skipIf(os.geteuid() != 0, "needs root to run the shell as another user")
    def test_write_protected_file_is_asked_about_on_a_terminal(self):
        with tempfile.TemporaryDirectory(prefix="qxprompt") as tmp:
            os.chmod(tmp, 0o777)
            ro = os.path.join(tmp, "ro")
            with open(ro, "w") as f:
                f.write("x")
            os.chmod(ro, 0o444)
            os.chown(ro, 65534, 65534)
            argv = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", QXSH, "rm", ro]
            with Pty(argv, env=qxsh_env()) as p:
                p.wait_bytes("rm: remove '%s'? " % ro, timeout=20)
                p.send("n\r")
                self.assertEqual(p.wait_exit(), 0)
            self.assertTrue(os.path.exists(ro))


if __name__ == "__main__":
    unittest.main()
