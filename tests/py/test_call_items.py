#!/usr/bin/env python3
"""The call items whose bodies run on threads of their own, in sessions that wait.

thread_except returns at once and its thread then crashes the process, and
stack_over's thread logs after the item has returned: a short run could end
before either thread acts. So each row runs in a session that keeps waiting,
at the prompt of a piped session or in a command of a -e string that reads the
open standard input, and reads the log file that the -c configuration names.
"""
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest

EXE = os.environ["QXSH"]
SANITIZE = os.environ.get("QX_SANITIZE") == "ON"
CRASH_ASAN = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"
HINT = b"\r\nType `help` to learn how to use prompt\r\n"
# date, time, level, process id, thread name, tag, function, text
LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} (\w+) +\d+ --- \[([^\]]+)\] (\w+) (\w+)\(\): (.*)$", re.M)

# How a session waits: (form, arguments after the configuration, first input,
# the output before the item's own end byte).
AT_PROMPT = ("piped session", [], b"call %s\n", HINT)
IN_E_STRING = ("-e string", ["-e", "call %s;sort"], b"", b"")


class Session:
    """The program over pipes with a log file at level dbg; standard input stays open."""

    def __init__(self, tmp, form, item, crash=False):
        self.log = os.path.join(tmp, "s.log")
        ini = os.path.join(tmp, "s.ini")
        with open(ini, "w") as f:
            f.write("[log]\nlevel = dbg\nfile = %s\n" % self.log)
        env = {"PATH": "/usr/bin:/bin", "LANG": "C", "HOME": os.environ.get("HOME", "/root")}
        for k in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if k in os.environ:
                env[k] = os.environ[k]
        if SANITIZE and crash:
            env["ASAN_OPTIONS"] = CRASH_ASAN  # the program's own handler answers
        _, args, stdin, _ = form
        self.p = subprocess.Popen([EXE, "-c", ini] + [a.replace("%s", item) for a in args],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        self.out = b""
        self.reader = threading.Thread(target=self._read)
        self.reader.start()
        if stdin:
            self.p.stdin.write(stdin.replace(b"%s", item.encode()))
            self.p.stdin.flush()

    def _read(self):
        while chunk := os.read(self.p.stdout.fileno(), 4096):
            self.out += chunk

    def lines(self):
        """(level, thread, tag, function, text) of every log line, continuation lines left out."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return LINE.findall(f.read())
        except FileNotFoundError:
            return []

    def wait_line(self, func, text, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if any(l[3] == func and l[4] == text for l in self.lines()):
                return True
            time.sleep(0.02)
        return False

    def end(self, close_input=True, timeout=60):
        """Closes the input when asked and returns (status, standard output)."""
        try:
            if close_input:
                self.p.stdin.close()
            self.p.wait(timeout=timeout)
        finally:
            if self.p.poll() is None:
                self.p.kill()
                self.p.wait()
            self.reader.join()
            self.p.stdout.close()
            if not self.p.stdin.closed:
                self.p.stdin.close()
        return self.p.returncode, self.out


def of(lines, *funcs):
    return [l for l in lines if l[3] in funcs]


class ThreadExcept(unittest.TestCase):
    def test_the_thread_ends_the_waiting_session_through_the_crash_handler(self):
        for form in (AT_PROMPT, IN_E_STRING):
            with self.subTest(form=form[0]), tempfile.TemporaryDirectory() as tmp:
                s = Session(tmp, form, "thread_except", crash=True)
                status, out = s.end(close_input=False)  # only the crash can end it
                self.assertEqual(status, 254, out)
                # The item's own end byte comes before its thread starts.
                self.assertTrue(out.startswith(form[3] + b"\0"), out)
                got = of(s.lines(), "fvar_thread_panic_func", "panic_thread_proc", "panic_handler")
                self.assertEqual([(l[0], l[2], l[3]) for l in got],
                                 [("WARN", "mish", "fvar_thread_panic_func"), ("DEBUG", "mish", "panic_thread_proc"),
                                  ("CRIT", "pal", "panic_handler"), ("CRIT", "pal", "panic_handler"),
                                  ("CRIT", "pal", "panic_handler")], got)
                self.assertEqual(got[0][4], "test thread_panic")
                self.assertRegex(got[1][1], r"^panic_thread_[0-9a-f]+_\d+$")
                self.assertEqual(got[1][4], "==>")
                self.assertTrue(got[2][4].startswith("["), got)
                self.assertEqual(got[3][4], "signo=11 [Segmentation fault]")
                self.assertEqual(got[4][4], "info: os=freebsd arch=x86 ver=1.0.2.0")


class StackOver(unittest.TestCase):
    def test_the_thread_logs_its_sizes_after_the_item_returned(self):
        for form in (AT_PROMPT, IN_E_STRING):
            with self.subTest(form=form[0]), tempfile.TemporaryDirectory() as tmp:
                s = Session(tmp, form, "stack_over")
                ran = s.wait_line("stack_over_proc", "<==")
                status, out = s.end()
                self.assertTrue(ran, s.lines())
                self.assertEqual(status, 0, out)
                # Two end bytes: the item's own, then the command's.
                self.assertTrue(out.startswith(form[3] + b"\0\0"), out)
                got = of(s.lines(), "fvar_stack_over_func", "stack_over_proc")
                self.assertEqual([(l[0], l[3], l[4]) for l in got],
                                 [("WARN", "fvar_stack_over_func", "stack_over pass!"),
                                  ("DEBUG", "stack_over_proc", "stack_size=262144 n_size=221184"),
                                  ("DEBUG", "stack_over_proc", "<==")], got)
                self.assertEqual(got[0][1][:5], "main_")
                for l in got[1:]:
                    self.assertRegex(l[1], r"^stack_over_[0-9a-f]+_\d+$")


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
