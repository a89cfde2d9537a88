#!/usr/bin/env python3
"""The show info item against the facts of this machine.

hw_info is the host id: the link-level address of the last interface (by
interface index) whose address has a non-zero first half, as lower-case
hexadecimal without leading zeros ("0" when no interface qualifies). os_info
is the system's uname fields joined by blanks, with the trailing blank of the
empty sixth field, in single quotes.
"""
import os
import re
import subprocess
import unittest

EXE = os.environ["QXSH"]


def show_info():
    env = {"PATH": "/usr/bin:/bin", "LANG": "C", "HOME": os.environ.get("HOME", "/root")}
    if "ASAN_OPTIONS" in os.environ:
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
    p = subprocess.run([EXE, "-e", "show info"], capture_output=True, env=env, timeout=60)
    assert p.returncode == 0, p
    text = p.stdout.decode()
    assert text.endswith("\r\n\0"), text
    return dict(line.split("=", 1) for line in text[:-3].split("\r\n"))


def expected_host_id():
    entries = []
    base = "/sys/class/net"
    for name in os.listdir(base):
        try:
            with open(f"{base}/{name}/ifindex") as f:
                index = int(f.read())
            with open(f"{base}/{name}/address") as f:
                addr = f.read().strip()
        except OSError:
            continue
        if not re.fullmatch(r"[0-9a-f]{2}(:[0-9a-f]{2}){5}", addr):
            continue
        entries.append((index, int(addr.replace(":", ""), 16)))
    for index, mac in sorted(entries, reverse=True):
        if mac > 0xFFFFFF:
            return format(mac, "x")
    return "0"


class ShowInfo(unittest.TestCase):
    def test_lines_in_order(self):
        info = show_info()
        self.assertEqual(list(info), ["ver", "ver_date", "start_time", "is_root", "log_level", "cpu_endian",
                                      "os_info", "hw_info", "os_start_time"])
        self.assertEqual(info["ver"], "1.0.2.0")
        self.assertEqual(info["ver_date"], "2025-7-12")
        self.assertEqual(info["is_root"], "1" if os.geteuid() == 0 else "0")
        self.assertEqual(info["cpu_endian"], "little")
        self.assertRegex(info["start_time"], r"^'\d+\.\d{3} seconds?'$")

    def test_host_id(self):
        self.assertEqual(show_info()["hw_info"], expected_host_id())

    def test_os_info(self):
        u = os.uname()
        self.assertEqual(show_info()["os_info"],
                         f"'{u.sysname} {u.nodename} {u.release} {u.version} {u.machine} '")


if __name__ == "__main__":
    unittest.main()
