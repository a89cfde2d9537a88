#!/usr/bin/python3
"""crond in real time: a "* * * * *" job of a temporary crontab directory runs
at the next minute (the test waits at most 70 seconds), in the user's home
directory, with an environment made from scratch (nothing of the daemon's
own environment leaks in); the daemon keeps running and ends on SIGTERM.
It waits for the clock, so it runs alone under the CTest label "slow"."""
import os
import pwd
import signal
import subprocess
import tempfile
import time
import unittest

QXSH = os.environ.get("QXSH", "qxsh")


class CrondRunsAJob(unittest.TestCase):
    @unittest.skipUnless(os.geteuid() == 0, "a job takes on its user's groups, which needs root")
    def test_every_minute_job_with_a_clean_environment(self):
        me = pwd.getpwuid(os.geteuid())
        with tempfile.TemporaryDirectory(prefix="qxcrond") as d:
            tabs = os.path.join(d, "tabs")
            os.mkdir(tabs, 0o755)
            out = os.path.join(d, "out")
            tab = os.path.join(tabs, me.pw_name)
            with open(tab, "w") as f:
                f.write("# written by the test\n")
                f.write(f"* * * * * (pwd; env) > {out}.tmp && mv {out}.tmp {out}\n")
            os.chmod(tab, 0o600)
            env = {"PATH": "/usr/bin:/bin", "SHELL": "/bin/sh", "TZ": "UTC", "LANG": "C",
                   "HOME": "/nonexistent-home", "USER": "someone", "LOGNAME": "someone",
                   "CROND_TEST_SECRET": "leak", "LD_LIBRARY_PATH": "/nonexistent-lib"}
            if os.environ.get("ASAN_OPTIONS"):
                env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
            if os.environ.get("LSAN_OPTIONS"):
                env["LSAN_OPTIONS"] = os.environ["LSAN_OPTIONS"]
            with open(os.path.join(d, "log"), "wb") as log:
                daemon = subprocess.Popen([QXSH, "crond", "-f", "-c", "tabs"], cwd=d, env=env,
                                          stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            try:
                deadline = time.monotonic() + 70
                while not os.path.exists(out) and time.monotonic() < deadline:
                    self.assertIsNone(daemon.poll(), "crond ended early")
                    time.sleep(0.5)
                self.assertTrue(os.path.exists(out), "the job did not run within 70 seconds")
                self.assertIsNone(daemon.poll(), "crond keeps running after starting the job")
            finally:
                if daemon.poll() is None:
                    os.kill(daemon.pid, signal.SIGTERM)
                status = daemon.wait(timeout=30)
            self.assertEqual(status, 0, "SIGTERM ends crond with status 0")
            with open(out) as f:
                lines = f.read().splitlines()
            self.assertEqual(lines[0], me.pw_dir, "the job runs in the home directory")
            got = dict(line.split("=", 1) for line in lines[1:] if "=" in line)
            for shell_own in ("PWD", "SHLVL", "OLDPWD", "_"):
                got.pop(shell_own, None)
            self.assertEqual(got, {"LOGNAME": me.pw_name, "USER": me.pw_name, "HOME": me.pw_dir,
                                   "SHELL": "/bin/sh", "PATH": "/usr/bin:/bin", "TZ": "UTC", "LANG": "C"})


if __name__ == "__main__":
    unittest.main()
