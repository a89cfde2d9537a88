#!/usr/bin/python3
"""Log lines as a user sees them: the console prefix and colour of each level,
the log file named by the configuration's log section or by -o (its header,
its level names, mode, directory, pruning and size cap), and the start facts
that the program puts into its environment.

Console line, default fields: time of day, "[thread id] ", "function(): ",
the message; coloured by level (dbg ESC[36m, verb ESC[32m, warn ESC[01;33m,
err ESC[01;31m) and followed by ESC[0m. File line: date and time with
microseconds, the level's display name padded to five, the process id, "---",
the thread name in brackets, the tag, then "function(): " and the message.
"""
import datetime
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

EXE = os.environ["QXSH"]
TIME = r"\d\d:\d\d:\d\d "
FILE_HEAD = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} "
ANY_FILE_LINE = re.compile(FILE_HEAD + r"(CRIT |ERROR|WARN |NOTI |INFO |DEBUG|VERB ) \d+ --- \[[^\]]+\] \S+ ")


def run(args, stdin=b"", env_add=None, cwd=None):
    env = {"PATH": "/usr/bin:/bin", "LANG": "C", "HOME": os.environ.get("HOME", "/root")}
    if os.environ.get("ASAN_OPTIONS"):
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
    env.update(env_add or {})
    p = subprocess.Popen([EXE] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=env, cwd=cwd)
    out, err = p.communicate(stdin, timeout=60)
    return p.pid, p.returncode, out, err.decode("utf-8", "replace")


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


class ConsoleLines(unittest.TestCase):
    def test_debug_and_verbose_lines_before_the_second_stage(self):
        pid, status, _, err = run(["-l", "verb", "-e", "nosuch"], env_add={"QX_SH_DBG": "1"})
        self.assertEqual(status, 0)
        # The main thread's id is the process id.
        self.assertRegex(err, "\033\\[36m" + TIME + r"\[%d\] app_opt_get\(\): cmd=\[nosuch\]\n\033\[0m" % pid)
        self.assertRegex(err, "\033\\[32m" + TIME +
                         r"\[%d\] exec_command2\(\): cmd=\[nosuch\] func=\[nosuch\]\n\033\[0m" % pid)
        self.assertRegex(err, "\033\\[32m" + TIME + r"\[%d\] libsh_loop_imp\(\): STDIO_MODE ==>\n\033\[0m" % pid)

    def test_banner_line_after_the_second_stage(self):
        pid, status, _, err = run(["-l", "dbg"], env_add={"QX_SH_DBG": "1"})
        self.assertEqual(status, 0)
        self.assertRegex(err, "\033\\[36m" + TIME + r"\[%d\] app_baner\(\): "
                         r"qxsh-freebsd-x86 v1\.0\.2\.0 \(2025-7-12\) - QOXEL Shell Tool\n\033\[0m"
                         r"qxsh-freebsd-x86 v1\.0\.2\.0 \(2025-7-12\) - QOXEL Shell Tool\n" % pid)

    def test_warning_and_error_colours(self):
        with tempfile.TemporaryDirectory() as tmp:
            ini = os.path.join(tmp, "w.ini")
            write(ini, "[log]\nlevel = dbg\nfile_size = 1000\n")
            _, _, _, err = run(["-c", ini, "-e", "nosuch"], env_add={"QX_SH_DBG": "1"})
            self.assertRegex(err, "\033\\[01;33m" + TIME + r"\[\d+\] \w+\(\): "
                             r"log2_ioctl log\.file_size=1000 \(must>=2048 error\)\n\033\[0m")
            # A ${name} the environment lacks in the log file's name is an error.
            log = os.path.join(tmp, "${QX_NOT_SET}.log")
            _, status, _, err = run(["nosuch"], env_add={"QX_SH_DBG": "1", "QX_LOG_FILE": log})
            self.assertEqual(status, 244)
            self.assertRegex(err, "\033\\[01;31m" + TIME + r"\[\d+\] \w+\(\): \[" + re.escape(log) +
                             r"\] var=\[QX_NOT_SET\] get_failed\n\033\[0m")

    def test_no_colour_and_file_fields_from_the_section(self):
        with tempfile.TemporaryDirectory() as tmp:
            ini = os.path.join(tmp, "f.ini")
            write(ini, "[log]\nlevel = dbg\nflags = tid_name|file|func|no_colour\n")
            pid, _, _, err = run(["-c", ini], env_add={"QX_SH_DBG": "1"})
            self.assertNotIn("\033[", err)
            self.assertRegex(err, r"(?m)^\[main_[0-9a-f]{4}_%d\] \[\w+\.cpp:\d+\] app_baner\(\): qxsh-freebsd-x86 " % pid)


class LogFile(unittest.TestCase):
    def test_section_file_with_level_and_header(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "s.log")
            ini = os.path.join(tmp, "s.ini")
            write(ini, "[log]\nlevel = verb\nfile = %s\n" % log)
            pid, status, _, _ = run(["-c", ini], stdin=b"nosuch\n")
            self.assertEqual(status, 0)
            text = read(log)
            self.assertNotIn("\033[", text)
            self.assertRegex(text, FILE_HEAD + r"VERB  %d --- \[main_[0-9a-f]{4}_%d\] mish exec_command2\(\): "
                             r"cmd=\[nosuch\] func=\[nosuch\]\n" % (pid, pid))
            self.assertRegex(text, FILE_HEAD + r"DEBUG %d --- \[main_[0-9a-f]{4}_%d\] pal app_baner\(\): "
                             r"qxsh-freebsd-x86 v1\.0\.2\.0 \(2025-7-12\) - QOXEL Shell Tool\n" % (pid, pid))
            for line in text.splitlines():
                self.assertRegex(line, ANY_FILE_LINE)

    def test_warning_and_error_names_in_the_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "s.log")
            ini = os.path.join(tmp, "s.ini")
            write(ini, "[log]\nlevel = dbg\nfile = %s\nfile_size = 1000\n" % log)
            _, _, _, _ = run(["-c", ini, "-e", "x" * 5000])
            text = read(log)
            self.assertRegex(text, FILE_HEAD + r"WARN  \d+ --- \[[^\]]+\] tag \w+\(\): "
                             r"log2_ioctl log\.file_size=1000 \(must>=2048 error\)\n")
            self.assertRegex(text, FILE_HEAD + r"ERROR \d+ --- \[[^\]]+\] mish \w+\(\): ")

    def test_c_before_e_writes_the_commands_into_the_section_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "s.log")
            ini = os.path.join(tmp, "s.ini")
            write(ini, "[log]\nlevel = verb\nfile = %s\n" % log)
            _, status, out, _ = run(["-c", ini, "-e", "echo hi"])
            self.assertEqual((status, out), (0, b"hi\r\n\0"))
            self.assertIn("mish exec_command2(): cmd=[echo hi] func=[echo]\n", read(log))
            os.unlink(log)
            _, status, out, _ = run(["-e", "echo hi", "-c", ini])
            self.assertEqual((status, out), (0, b"hi\r\n\0"))
            self.assertFalse(os.path.exists(log))

    def test_o_wins_over_the_section_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            conf_log = os.path.join(tmp, "conf.log")
            opt_log = os.path.join(tmp, "opt.log")
            ini = os.path.join(tmp, "s.ini")
            write(ini, "[log]\nlevel = verb\nfile = %s\n" % conf_log)
            write(conf_log, "stale\n")
            _, status, _, _ = run(["-c", ini, "-o", opt_log], stdin=b"nosuch\n")
            self.assertEqual(status, 0)
            self.assertEqual(read(conf_log), "")
            self.assertIn("cmd=[nosuch] func=[nosuch]\n", read(opt_log))

    def test_o_is_not_opened_in_e_mode(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "o.log")
            _, status, _, _ = run(["-o", log, "-l", "verb", "-e", "nosuch"])
            self.assertEqual(status, 0)
            self.assertFalse(os.path.exists(log))
            # After quit the second stage opens it and the session logs there.
            _, status, _, _ = run(["-o", log, "-l", "verb", "-e", "quit;nosuch"])
            self.assertEqual(status, 0)
            text = read(log)
            self.assertIn("cmd=[nosuch] func=[nosuch]\n", text)
            self.assertNotIn("cmd=[quit]", text)

    def test_mode_a_keeps_the_old_text(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "a.log")
            ini = os.path.join(tmp, "s.ini")
            write(ini, "[log]\nlevel = verb\nfile_mode = a\n")
            write(log, "old line\n")
            run(["-c", ini, "-o", log], stdin=b"nosuch\n")
            text = read(log)
            self.assertTrue(text.startswith("old line\n"), text)
            self.assertIn("cmd=[nosuch] func=[nosuch]\n", text)

    def test_directory_made_with_its_parents(self):
        with tempfile.TemporaryDirectory() as tmp:
            ini = os.path.join(tmp, "s.ini")
            write(ini, "[log]\nlevel = verb\nfile_dir = %s/a/b\nfile = x.log\n" % tmp)
            run(["-c", ini], stdin=b"nosuch\n")
            self.assertIn("cmd=[nosuch] func=[nosuch]\n", read(os.path.join(tmp, "a", "b", "x.log")))

    def test_older_files_pruned_to_the_count(self):
        with tempfile.TemporaryDirectory() as tmp:
            logs = os.path.join(tmp, "logs")
            os.mkdir(logs)
            for i in range(1, 4):
                path = os.path.join(logs, "app_%d.log" % i)
                write(path, "%d\n" % i)
                stamp = time.time() - 86400 * (10 - i)
                os.utime(path, (stamp, stamp))
            write(os.path.join(logs, "other.txt"), "keep\n")
            ini = os.path.join(tmp, "s.ini")
            write(ini, "[log]\nlevel = verb\nfile_dir = %s\nfile = app_${QX_N}.log\nmax_num_file = 2\n" % logs)
            run(["-c", ini], stdin=b"nosuch\n", env_add={"QX_N": "9"})
            self.assertEqual(sorted(os.listdir(logs)), ["app_3.log", "app_9.log", "other.txt"])

    def test_size_cap_keeps_the_newest_half_from_a_line_start(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "cap.log")
            ini = os.path.join(tmp, "s.ini")
            write(ini, "[log]\nlevel = verb\nfile = %s\nfile_size = 2048\n" % log)
            cmds = b"".join(b"nosuch%03d\n" % i for i in range(80))
            run(["-c", ini], stdin=cmds)
            text = read(log)
            self.assertLess(len(text), 2048)
            self.assertGreater(len(text), 500)
            for line in text.splitlines():
                self.assertRegex(line, ANY_FILE_LINE)
            self.assertIn("cmd=[nosuch079] func=[nosuch079]\n", text)
            self.assertNotIn("cmd=[nosuch000]", text)


class StartFacts(unittest.TestCase):
    def test_proc_start_time_and_pid(self):
        before = datetime.datetime.now().replace(microsecond=0)
        pid, status, out, _ = run(["-e", "env"])
        after = datetime.datetime.now()
        self.assertEqual(status, 0)
        text = out.decode()
        m = re.search(r"\r\nproc_start_time=(\d+)\r\n", "\r\n" + text)
        self.assertIsNotNone(m, text)
        self.assertEqual(len(m.group(1)), 14)
        stamp = datetime.datetime.strptime(m.group(1), "%Y%m%d%H%M%S")
        self.assertTrue(before <= stamp <= after, (before, stamp, after))
        self.assertIn("\r\npid=%d\r\n" % pid, "\r\n" + text)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
