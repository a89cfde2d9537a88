#!/usr/bin/python3
"""The whole standard error of -h, of an unknown option and of a missing
option argument: the system's diagnostic line (for the failures only), the
banner line, the one notice line under it, then the usage text as the last
bytes; nothing on the standard output."""
import os
import subprocess
import sys
import unittest

EXE = os.environ["QXSH"]
BANNER = "qxsh-freebsd-x86 v1.0.2.0 (2025-7-12) - QOXEL Shell Tool\n"
USAGE = ("Usage: qxsh [opt] [arguments] ...\n\t-e [\"cmd;...\"] execute string 'cmd'\n\t-c [config_file]  set config file\n"
         "\t-o [log_file]     set output log file\n\t-l [log_level] set log level: verb, dbg, info, warn, err\n"
         "\t-v show version\n\t-h display this help\n")


def run(args, env_add=None):
    env = {"PATH": "/usr/bin:/bin", "LANG": "C"}
    if os.environ.get("ASAN_OPTIONS"):
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
    env.update(env_add or {})
    p = subprocess.run([EXE] + args, capture_output=True, env=env, timeout=60, stdin=subprocess.DEVNULL)
    return p.returncode, p.stdout, p.stderr.decode()


class UsageOutput(unittest.TestCase):
    def check_layout(self, err, diagnostic):
        lines = err.split("\n")
        at = 1 if diagnostic else 0
        if diagnostic:
            self.assertTrue(lines[0].startswith(EXE + ": ") or lines[0].startswith("qxsh: "), err)
        self.assertEqual(lines[at] + "\n", BANNER, err)
        self.assertNotEqual(lines[at + 1], "", err)  # the notice line
        self.assertEqual("\n".join(lines[at + 2:]), USAGE, err)

    def test_h(self):
        for args in (["-h"], ["-l", "err", "-h"], ["-h", "-x"]):
            with self.subTest(args=args):
                status, out, err = run(args)
                self.assertEqual((status, out), (0, b""))
                self.check_layout(err, False)

    def test_bad_option_and_missing_argument(self):
        for args in (["-x"], ["-e"], ["-c"], ["-o"], ["-l"], ["-l", "err", "-q"]):
            with self.subTest(args=args):
                status, out, err = run(args)
                self.assertEqual((status, out), (1, b""))
                self.check_layout(err, True)

    def test_v_alone(self):
        for args in (["-v"], ["-l", "err", "-v"], ["-v", "-x"]):
            with self.subTest(args=args):
                self.assertEqual(run(args), (0, b"1.0.2.0\n", ""))

    def test_h_with_the_console_log_also_logs_the_banner(self):
        status, _, err = run(["-h"], {"QX_SH_DBG": "1"})
        self.assertEqual(status, 0)
        self.assertIn("app_baner(): " + BANNER, err)
        self.assertTrue(err.endswith(USAGE), err)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
