#!/usr/bin/python3
"""A log file whose name ends in ".pcap" holds binary log records, one
captured packet per log message, that the system's capture reader opens:
link type 147, the classic header, and no text lines."""
import os
import struct
import subprocess
import tempfile
import unittest

EXE = os.environ["QXSH"]


def run(args):
    env = {"PATH": "/usr/bin:/bin:/usr/sbin:/sbin", "LANG": "C", "HOME": os.environ.get("HOME", "/root")}
    if os.environ.get("ASAN_OPTIONS"):
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
    p = subprocess.run([EXE] + args, stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=60)
    return p.returncode


def packets(path):
    """(count, header line) as tcpdump -r reports them."""
    p = subprocess.run(["tcpdump", "-r", path, "-nn", "-tt"], capture_output=True, text=True, timeout=60)
    lines = p.stdout.splitlines()
    count = sum(1 for l in lines if l[:1].isdigit())
    return p.returncode, count, p.stderr


class PcapLogFile(unittest.TestCase):
    def test_pcap_log_file_opens_in_the_capture_reader(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "run.pcap")
            self.assertEqual(run(["-o", log, "-l", "verb", "-e", "quit;nosuch"]), 0)
            with open(log, "rb") as f:
                data = f.read()
            magic, major, minor, _, _, snap, link = struct.unpack("<IHHiIII", data[:24])
            self.assertEqual((magic, major, minor, snap, link), (0xa1b2c3d4, 2, 4, 65536, 147))
            # Walk the records: they tile the file exactly.
            off, records = 24, 0
            while off + 16 <= len(data):
                caplen, wire = struct.unpack("<II", data[off + 8:off + 16])
                self.assertEqual(caplen, wire)
                off += 16 + caplen
                records += 1
            self.assertEqual(off, len(data))
            self.assertGreater(records, 0)
            self.assertIn(b"nosuch", data)
            status, count, err = packets(log)
            self.assertEqual(status, 0, err)
            self.assertIn("link-type 147", err)
            self.assertEqual(count, records)


if __name__ == "__main__":
    unittest.main()
