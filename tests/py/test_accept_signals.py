#!/usr/bin/python3
"""Stop and crash signals that arrive while a command runs.

The command is the sort applet reading a standard input that stays open, so
it waits inside the applet. A stop signal (SIGTERM, SIGINT, SIGQUIT) ends the
process with 0 through the program's stop callback, which logs
"stop_server ==>" at level dbg after the handler's "call user_stop_proc"
warning; a crash signal logs its three crit lines and ends with 254. The
same lines reach the log file with their level names.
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
STOPS = ((signal.SIGTERM, "Terminated"), (signal.SIGINT, "Interrupt"), (signal.SIGQUIT, "Quit"))
CRASHES = ((signal.SIGSEGV, "Segmentation fault"), (signal.SIGFPE, "Floating point exception"),
           (signal.SIGABRT, "Aborted"))
FILE_HEAD = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} "


def plain(text):
    return re.sub("\033\\[[0-9;]*m", "", text)


def signal_during_sort(args, signo, ready=b"ready\r\n\0", stdin=b"", dbg=True):
    """Starts the program, waits for the ready text, lets sort start reading and sends the signal."""
    env = {"PATH": "/usr/bin:/bin", "LANG": "C", "HOME": os.environ.get("HOME", "/root")}
    if dbg:
        env["QX_SH_DBG"] = "1"
    if SANITIZE:
        env["ASAN_OPTIONS"] = CRASH_ASAN
    p = subprocess.Popen([EXE] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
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


FORMS = (("-e", ["-e", "echo ready;sort"], b""),
         ("interactive", [], b"echo ready\nsort\n"))


class StopDuringCommand(unittest.TestCase):
    def test_stop_signals_end_with_0_through_the_stop_callback(self):
        for form, args, stdin in FORMS:
            for signo, name in STOPS:
                with self.subTest(form=form, signo=signo):
                    status, out, err = signal_during_sort(args, signo, stdin=stdin)
                    self.assertEqual(status, 0, err)
                    warn = "panic_handler(): signo=%d [%s] call user_stop_proc\n" % (signo, name)
                    self.assertIn(warn, err)
                    self.assertNotIn(b"unsorted line", out)
                    if form == "-e":  # the session's level is info after the second stage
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
        status, _, err = signal_during_sort(["-e", "echo ready;sort"], signal.SIGTERM, dbg=False)
        self.assertEqual(status, 0)
        self.assertEqual(err, "")


class CrashDuringCommand(unittest.TestCase):
    def test_crash_signals_end_with_254_after_three_lines(self):
        for form, args, stdin in FORMS:
            for signo, name in CRASHES:
                with self.subTest(form=form, signo=signo):
                    status, _, err = signal_during_sort(args, signo, stdin=stdin)
                    self.assertEqual(status, 254, err)
                    bodies = [l.split("panic_handler(): ", 1)[1] for l in err.split("\n") if "panic_handler(): " in l]
                    self.assertEqual(len(bodies), 3, err)
                    self.assertTrue(bodies[0].startswith("["), err)
                    self.assertEqual(bodies[1], "signo=%d [%s]" % (signo, name))
                    self.assertEqual(bodies[2], "info: os=freebsd arch=x86 ver=1.0.2.0")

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
                status, _, _ = signal_during_sort(["-o", log, "-l", "dbg"], signo,
                                                  stdin=b"echo ready\nsort\n", dbg=False)
                self.assertEqual(status, want_status)
                with open(log) as f:
                    text = f.read()
                for line in lines:
                    self.assertRegex(text, FILE_HEAD + line)

if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
