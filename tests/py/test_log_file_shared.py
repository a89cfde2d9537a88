#!/usr/bin/python3
"""The log file in a directory it shares with other files and with other
processes: pruning old files by the name pattern touches only names the
logger could have made and never the file being written; several processes
appending to one size-capped file keep every line whole.
"""
import os
import re
import subprocess
import tempfile
import time
import unittest

EXE = os.environ["QXSH"]
FILE_LINE = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} (CRIT |ERROR|WARN |NOTI |INFO |DEBUG|VERB ) "
                       r"\d+ --- \[[^\]]+\] \S+ \w+\(\): .*")


def env(add=None):
    e = {"PATH": "/usr/bin:/bin", "LANG": "C", "HOME": os.environ.get("HOME", "/root")}
    if os.environ.get("ASAN_OPTIONS"):
        e["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
    e.update(add or {})
    return e


def run(args, stdin=b"", env_add=None):
    p = subprocess.run([EXE] + args, input=stdin, capture_output=True, env=env(env_add), timeout=120)
    return p.returncode, p.stderr.decode("utf-8", "replace")


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def aged(path, text, days):
    write(path, text)
    stamp = time.time() - 86400 * days
    os.utime(path, (stamp, stamp))


class Pruning(unittest.TestCase):
    def test_a_name_of_variables_only_prunes_nothing_and_says_why(self):
        with tempfile.TemporaryDirectory() as tmp:
            logs = os.path.join(tmp, "logs")
            os.mkdir(logs)
            for name in ("notes.txt", "data.db", "zz"):
                aged(os.path.join(logs, name), name + "\n", 5)
            ini = os.path.join(tmp, "s.ini")
            write(ini, "[log]\nlevel = verb\nfile_dir = %s\nfile = ${QX_N}\nmax_num_file = 2\n" % logs)
            status, err = run(["-c", ini], stdin=b"nosuch\n", env_add={"QX_N": "0042", "QX_SH_DBG": "1"})
            self.assertEqual(status, 0)
            self.assertEqual(sorted(os.listdir(logs)), ["0042", "data.db", "notes.txt", "zz"])
            with open(os.path.join(logs, "0042")) as f:
                self.assertIn("cmd=[nosuch] func=[nosuch]\n", f.read())
            self.assertIn("max_num_file=2 ignored: the file name pattern [?*] has no fixed text", err)

    def test_the_open_file_is_kept_and_counted(self):
        with tempfile.TemporaryDirectory() as tmp:
            logs = os.path.join(tmp, "logs")
            os.mkdir(logs)
            # In byte order the open file app_0.log comes first of the four.
            for i in (5, 6, 7):
                aged(os.path.join(logs, "app_%d.log" % i), "%d\n" % i, 10 - i)
            aged(os.path.join(logs, "app.log"), "no variable part\n", 1)
            ini = os.path.join(tmp, "s.ini")
            write(ini, "[log]\nlevel = verb\nfile_dir = %s\nfile = app_${QX_N}.log\nmax_num_file = 2\n" % logs)
            run(["-c", ini], stdin=b"nosuch\n", env_add={"QX_N": "0"})
            self.assertEqual(sorted(os.listdir(logs)), ["app.log", "app_0.log", "app_7.log"])
            with open(os.path.join(logs, "app_0.log")) as f:
                self.assertIn("cmd=[nosuch] func=[nosuch]\n", f.read())

    def test_wildcards_in_the_name_match_only_themselves(self):
        with tempfile.TemporaryDirectory() as tmp:
            logs = os.path.join(tmp, "logs")
            os.mkdir(logs)
            aged(os.path.join(logs, "a[1]_x.log"), "old\n", 3)
            aged(os.path.join(logs, "a1_x.log"), "other\n", 3)
            aged(os.path.join(logs, "a[1]_y.log"), "old\n", 2)
            ini = os.path.join(tmp, "s.ini")
            write(ini, "[log]\nlevel = verb\nfile_dir = %s\nfile = a[1]_${QX_N}.log\nmax_num_file = 2\n" % logs)
            run(["-c", ini], stdin=b"nosuch\n", env_add={"QX_N": "z"})
            self.assertEqual(sorted(os.listdir(logs)), ["a1_x.log", "a[1]_y.log", "a[1]_z.log"])


class SharedAppend(unittest.TestCase):
    def test_processes_appending_to_one_capped_file_keep_lines_whole(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "shared.log")
            ini = os.path.join(tmp, "s.ini")
            write(ini, "[log]\nlevel = verb\nfile = %s\nfile_mode = a\nfile_size = 64k\n" % log)
            cmds = b"".join(b"nosuch%04d\n" % i for i in range(400))
            procs = [subprocess.Popen([EXE, "-c", ini], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, env=env()) for _ in range(6)]
            for p in procs:
                p.stdin.write(cmds)
                p.stdin.close()
            for p in procs:
                self.assertEqual(p.wait(timeout=120), 0)
            with open(log, "rb") as f:
                data = f.read()
            self.assertLess(len(data), 64 * 1024 + 4096)
            self.assertTrue(data.endswith(b"\n"))
            lines = data.decode("utf-8", "replace").split("\n")[:-1]
            self.assertGreater(len(lines), 100)
            torn = [line for line in lines if not FILE_LINE.fullmatch(line)]
            self.assertEqual(torn, [], "%d of %d lines torn" % (len(torn), len(lines)))
            self.assertIn("cmd=[nosuch0399] func=[nosuch0399]", data.decode("utf-8", "replace"))


if __name__ == "__main__":
    unittest.main()
