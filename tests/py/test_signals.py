#!/usr/bin/env python3
"""Stop and crash signals sent to a running session.

The session reads its commands from a pipe that stays open. Once it has
answered a first command (the end byte of that command arrived), it waits
for the next line, and the signal is sent then.
"""
import os
import signal
import subprocess
import sys
import unittest

EXE = os.environ["QXSH"]
SANITIZE = os.environ.get("QX_SANITIZE") == "ON"
CRASH_ASAN = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"


def run_with_signal(signo, dbg=True):
    env = {"PATH": "/usr/bin:/bin", "LANG": "C", "HOME": os.environ.get("HOME", "/root")}
    if dbg:
        env["QX_SH_DBG"] = "1"
    if SANITIZE:
        env["ASAN_OPTIONS"] = CRASH_ASAN
    p = subprocess.Popen([EXE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    try:
        p.stdin.write(b"nosuch\n")
        p.stdin.flush()
        out = b""
        while b"\0" not in out:
            chunk = os.read(p.stdout.fileno(), 4096)
            if not chunk:
                break
            out += chunk
        p.send_signal(signo)
        rest, err = p.communicate(timeout=60)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    return p.returncode, err.decode("utf-8", "replace")


def plain(text):
    """The log text without the colour sequences."""
    for seq in ("\033[01;07;31m", "\033[01;33m", "\033[0m"):
        text = text.replace(seq, "")
    return text


class StopSignals(unittest.TestCase):
    def test_stop_signals_end_through_the_stop_callback(self):
        for signo, name in ((signal.SIGTERM, "Terminated"), (signal.SIGINT, "Interrupt"),
                            (signal.SIGQUIT, "Quit")):
            with self.subTest(signo=signo):
                status, err = run_with_signal(signo)
                self.assertEqual(status, 0, err)
                self.assertIn("panic_handler(): signo=%d [%s] call user_stop_proc\n" % (signo, name), plain(err))


class CrashSignals(unittest.TestCase):
    def test_crash_signals_write_three_lines_and_end_with_254(self):
        for signo, name in ((signal.SIGSEGV, "Segmentation fault"), (signal.SIGBUS, "Bus error"),
                            (signal.SIGILL, "Illegal instruction"), (signal.SIGFPE, "Floating point exception"),
                            (signal.SIGABRT, "Aborted")):
            with self.subTest(signo=signo):
                status, err = run_with_signal(signo)
                self.assertEqual(status, 254, err)
                lines = [l for l in plain(err).split("\n") if "panic_handler(): " in l]
                bodies = [l.split("panic_handler(): ", 1)[1] for l in lines]
                self.assertEqual(len(bodies), 3, err)
                self.assertTrue(bodies[0].startswith("["), err)
                self.assertEqual(bodies[1], "signo=%d [%s]" % (signo, name))
                self.assertEqual(bodies[2], "info: os=freebsd arch=x86 ver=1.0.2.0")

    def test_crash_without_console_log_still_ends_with_254(self):
        status, err = run_with_signal(signal.SIGSEGV, dbg=False)
        self.assertEqual(status, 254, err)
        self.assertNotIn("signo=", err)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
