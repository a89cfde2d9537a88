#!/usr/bin/env python3
"""Stop and crash signals sent to a running session, one table per behaviour.

A session reads its commands from a pipe that stays open. The signal comes
either while it waits at the prompt (it has answered a first command: that
command's end byte arrived) or while a command runs: the sort applet reading
the open standard input, in a -e string or typed at the prompt. A stop signal
(SIGTERM, SIGINT, SIGQUIT) ends the process with 0 through the program's stop
callback, which logs "stop_server ==>" at level dbg after the handler's "call
user_stop_proc" warning; a crash signal logs its three crit lines and ends
with 254. The same lines reach the log file with their level names.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

EXE = os.environ["QXSH"]
SANITIZE = os.environ.get("QX_SANITIZE") == "ON"
CRASH_ASAN = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"
FILE_HEAD = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} "

STOPS = ((signal.SIGTERM, "Terminated"), (signal.SIGINT, "Interrupt"), (signal.SIGQUIT, "Quit"))
CRASHES = ((signal.SIGSEGV, "Segmentation fault"), (signal.SIGBUS, "Bus error"),
           (signal.SIGILL, "Illegal instruction"), (signal.SIGFPE, "Floating point exception"),
           (signal.SIGABRT, "Aborted"))
CRASHES_DURING = ((signal.SIGSEGV, "Segmentation fault"), (signal.SIGFPE, "Floating point exception"),
                  (signal.SIGABRT, "Aborted"))

# Where the signal finds the session: (form, arguments, standard input, the
# output that says it is there, whether a command is running).
AT_PROMPT = ("prompt", [], b"nosuch\n", b"\0", False)
DURING_E = ("-e", ["-e", "echo ready;sort"], b"", b"ready\r\n\0", True)
DURING_TYPED = ("interactive", [], b"echo ready\nsort\n", b"ready\r\n\0", True)


def plain(text):
    """The log text without the colour sequences."""
    return re.sub("\033\\[[0-9;]*m", "", text)


def send_signal(where, signo, dbg=True, args=None):
    """Starts the program, waits until it is where the row says and sends the signal."""
    form, form_args, stdin, ready, running = where
    env = {"PATH": "/usr/bin:/bin", "LANG": "C", "HOME": os.environ.get("HOME", "/root")}
    if dbg:
        env["QX_SH_DBG"] = "1"
    if SANITIZE:
        env["ASAN_OPTIONS"] = CRASH_ASAN
    p = subprocess.Popen([EXE] + (form_args if args is None else args), stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    try:
        if stdin:
            p.stdin.write(stdin)
            p.stdin.flush()
        out = b""
        while ready not in out:
            chunk = os.read(p.stdout.fileno(), 4096)
            if not chunk:
                break
            out += chunk
        if running:
            p.stdin.write(b"unsorted line\n")  # sort keeps it and waits for more
            p.stdin.flush()
            time.sleep(0.2)  # not needed for the result: the handler is in place either way
        p.send_signal(signo)
        rest, err = p.communicate(timeout=60)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    return p.returncode, out + rest, plain(err.decode("utf-8", "replace"))


class StopSignals(unittest.TestCase):
    def test_stop_signals_end_with_0_through_the_stop_callback(self):
        for where in (AT_PROMPT, DURING_E, DURING_TYPED):
            for signo, name in STOPS:
                with self.subTest(form=where[0], signo=signo):
                    status, out, err = send_signal(where, signo)
                    self.assertEqual(status, 0, err)
                    warn = "panic_handler(): signo=%d [%s] call user_stop_proc\n" % (signo, name)
                    self.assertIn(warn, err)
                    if where[4]:
                        self.assertNotIn(b"unsorted line", out)
                    if where is DURING_E:  # the session's level is info after the second stage
                        self.assertIn("app_sig_stop_handler(): stop_server ==>\n", err)
                        self.assertLess(err.index(warn), err.index("stop_server ==>"))

    def test_stop_during_an_applet_run_in_applet_mode(self):
        env = {"PATH": "/usr/bin:/bin", "LANG": "C", "QX_SH_DBG": "1"}
        p = subprocess.Popen([EXE, "sort"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=env)
        p.stdin.write(b"b\n")
        p.stdin.flush()
        time.sleep(0.3)
        p.send_signal(signal.SIGTERM)
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(out, b"")
        self.assertIn("signo=15 [Terminated] call user_stop_proc\n", plain(err.decode()))

    def test_stop_without_the_console_log_is_silent(self):
        status, _, err = send_signal(DURING_E, signal.SIGTERM, dbg=False)
        self.assertEqual(status, 0)
        self.assertEqual(err, "")


class CrashSignals(unittest.TestCase):
    def test_crash_signals_write_three_lines_and_end_with_254(self):
        rows = [(AT_PROMPT, c) for c in CRASHES] + [(w, c) for w in (DURING_E, DURING_TYPED) for c in CRASHES_DURING]
        for where, (signo, name) in rows:
            with self.subTest(form=where[0], signo=signo):
                status, _, err = send_signal(where, signo)
                self.assertEqual(status, 254, err)
                bodies = [l.split("panic_handler(): ", 1)[1] for l in err.split("\n") if "panic_handler(): " in l]
                self.assertEqual(len(bodies), 3, err)
                self.assertTrue(bodies[0].startswith("["), err)
                self.assertEqual(bodies[1], "signo=%d [%s]" % (signo, name))
                self.assertEqual(bodies[2], "info: os=freebsd arch=x86 ver=1.0.2.0")

    def test_crash_without_console_log_still_ends_with_254(self):
        status, _, err = send_signal(AT_PROMPT, signal.SIGSEGV, dbg=False)
        self.assertEqual(status, 254, err)
        self.assertNotIn("signo=", err)


class SignalLinesInTheLogFile(unittest.TestCase):
    def test_signal_lines_reach_the_log_file(self):
        # signal, status, lines the log file must hold
        rows = [
            (signal.SIGSEGV, 254, [r"CRIT  \d+ --- \[[^\]]+\] pal panic_handler\(\): signo=11 \[Segmentation fault\]\n",
                                   r"CRIT  \d+ --- \[[^\]]+\] pal panic_handler\(\): "
                                   r"info: os=freebsd arch=x86 ver=1\.0\.2\.0\n"]),
            (signal.SIGTERM, 0, [r"WARN  \d+ --- \[[^\]]+\] pal panic_handler\(\): "
                                 r"signo=15 \[Terminated\] call user_stop_proc\n",
                                 r"DEBUG \d+ --- \[[^\]]+\] tag app_sig_stop_handler\(\): stop_server ==>\n"]),
        ]
        for signo, want_status, lines in rows:
            with self.subTest(signo=signo), tempfile.TemporaryDirectory() as tmp:
                log = os.path.join(tmp, "s.log")
                status, _, _ = send_signal(DURING_TYPED, signo, dbg=False, args=["-o", log, "-l", "dbg"])
                self.assertEqual(status, want_status)
                with open(log) as f:
                    text = f.read()
                for line in lines:
                    self.assertRegex(text, FILE_HEAD + line)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
