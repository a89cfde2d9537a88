#!/usr/bin/env python3
"""The pipeline built-ins where a table row cannot reach: the prompt of a
terminal after pipelines that fail, system2 with the program started from a
directory that is not on the search path (and a decoy of its name that is),
a stage that writes much to standard error, the bound of the OS command text,
large data through system3 and an output that cannot be written.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

from ptydrive import Pty, qxsh_env  # noqa: E402

EXE = os.environ["QXSH"]


def env(path="/usr/bin:/bin"):
    e = {"PATH": path, "LANG": "C", "HOME": os.environ.get("HOME", "/root")}
    for k in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
        if k in os.environ:
            e[k] = os.environ[k]
    return e


def run(args, exe=EXE, cwd=None, path="/usr/bin:/bin", stdout=subprocess.PIPE):
    return subprocess.run([exe] + args, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                          env=env(path), cwd=cwd, timeout=240)


class System2(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="qxpipe")
        self.top = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def test_applet_stages_start_this_program_not_a_namesake_on_the_path(self):
        # The program lives in a directory whose name needs quoting for the
        # shell, and the search path holds another program called qxsh.
        home = os.path.join(self.top, "it's a dir $HOME")
        decoy = os.path.join(self.top, "bin")
        os.makedirs(home)
        os.makedirs(decoy)
        exe = os.path.join(home, "qxsh")
        shutil.copy2(EXE, exe)
        with open(os.path.join(decoy, "qxsh"), "w") as f:
            f.write("#!/bin/sh\necho decoy ran\n")
        os.chmod(os.path.join(decoy, "qxsh"), 0o755)
        with open(os.path.join(self.top, "f"), "w") as f:
            f.write("b\na\n")
        p = run(["system2", "cat f | sort | od -c"], exe=exe, cwd=self.top, path=decoy + ":/usr/bin:/bin")
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(p.stdout, b"0000000   a  \\n   b  \\n\n0000004\n")
        # The command text names the program by its own path, quoted.
        p = run(["system2", "xargs -0 printf '[%s]\\n' < /proc/$$/cmdline | cat"], exe=exe, cwd=self.top,
                path=decoy + ":/usr/bin:/bin")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn(b"|'" + home.replace("'", "'\\''").encode() + b"/qxsh' cat ]\n", p.stdout)

    def test_much_output_on_both_streams_is_collected_whole(self):
        p = run(["system2", "sh -c 'head -c 3000000 /dev/zero | tr \"\\\\0\" e >&2; head -c 2000000 /dev/zero'"
                 " | cat"])
        self.assertEqual(p.returncode, 0)
        self.assertEqual(p.stderr, b"e" * 3000000)
        self.assertEqual(p.stdout, b"\0" * 2000000)

    def test_much_error_output_from_a_stage_of_the_program(self):
        names = " ".join("n%03d" % i for i in range(300))
        p = run(["system2", "cat %s | wc -c" % names], cwd=self.top)
        self.assertEqual(p.returncode, 0)
        self.assertEqual(p.stdout, b"0\n")
        want = b"".join(b"cat: can't open 'n%03d': No such file or directory\n" % i for i in range(300))
        self.assertEqual(p.stderr, want)

    def test_command_text_bound(self):
        # The text is the stage and a blank; 4095 bytes fit, one more is
        # refused whole and nothing runs.
        def stage(n):
            head = "touch ran #"
            return head + "x" * (n - len(head))
        p = run(["system2", stage(4094)], cwd=self.top)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertTrue(os.path.exists(os.path.join(self.top, "ran")))
        os.unlink(os.path.join(self.top, "ran"))
        p = run(["system2", stage(4095)], cwd=self.top)
        self.assertEqual(p.returncode, 255)
        self.assertEqual(p.stderr, b"system2: command too long: 4096 bytes, at most 4095\n")
        self.assertFalse(os.path.exists(os.path.join(self.top, "ran")))

    def test_output_that_cannot_be_written(self):
        for cmd in ("system2", "system3"):
            with open("/dev/full", "wb") as full:
                p = run([cmd, "cat /proc/self/status"], stdout=full)
            self.assertEqual(p.returncode, 1, cmd)
            # The command reports its own failed write first; where the shell's
            # own output failed too, the program says so as it ends.
            first, _, rest = p.stderr.partition(b"\n")
            self.assertEqual(first, b"%s: write error: No space left on device" % cmd.encode())
            self.assertIn(rest, (b"", b"qxsh: write error: No space left on device\n"))


class System3(unittest.TestCase):
    def test_large_data_through_the_stages(self):
        with tempfile.TemporaryDirectory(prefix="qxpipe") as top:
            lines = [b"%08d line %d\n" % ((i * 7919) % 400009, i) for i in range(400000)]
            with open(os.path.join(top, "big"), "wb") as f:
                f.write(b"".join(lines))
            p = run(["system3", "cat big|sort|cat"], cwd=top)
            self.assertEqual((p.returncode, p.stderr), (0, b""))
            self.assertEqual(p.stdout, b"\0\0\0" + b"".join(sorted(lines)))


class AtThePrompt(unittest.TestCase):
    def test_the_next_command_writes_to_the_terminal(self):
        with tempfile.TemporaryDirectory(prefix="qxpipe") as top:
            f = os.path.join(top, "f")
            with open(f, "w") as out:
                out.write("second\nfirst\n")
            with Pty([EXE], rows=40, cols=140, env=qxsh_env(), cwd=top) as p:
                p.wait_bytes("Type `help`")
                # The interactive shell starts in its own directory: files are named whole.
                steps = [(line.replace("F", f), want) for line, want in [
                    ("system3 'cat F|sort'", b"first\nsecond\n"),
                    ("system3 'cat nosuch|sort'", b"cat: can't open 'nosuch': No such file or directory"),
                    ("cat F", b"second\nfirst\n"),
                    ("system3 'cat F|sort -k 0|cat F'", b"sort: "),
                    ("cat F", b"second\nfirst\n"),
                    ("system3 'nosuch|cat F'", None),
                    ("echo shown", b"shown"),
                    ("system2 'cat F|sort'", b"first\nsecond\n"),
                ]]
                for line, want in steps:
                    m = p.mark()
                    p.send(line + "\r")
                    if want is not None:  # the terminal ends its lines with CR LF
                        p.wait_bytes(want.replace(b"\n", b"\r\n"), m)
                    p.wait_for(lambda q: q.screen.row(q.screen.r) == ">", what="the prompt after " + line)
                p.send("quit\r")
                self.assertEqual(p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
