#!/usr/bin/python3
"""A -e string of very many fields is read once from its start: each field is
taken from where the last one ended, so the fields run at once however many
there are (scanning from the start for every field took minutes here).
"""
import os
import subprocess
import unittest
import qxenv

EXE = os.environ["QXSH"]


def env():
    return qxenv.env(HOME=os.environ.get("HOME", "/root"))


class ManyFields(unittest.TestCase):
    def test_fields_run_in_order_to_the_last(self):
        # One argument holds at most 128 KiB: empty fields and comments, then
        # commands at both ends, so every field is reached in its order.
        text = "echo first;" + ";" * 60000 + "#c;" * 20000 + "echo last"
        p = subprocess.run([EXE, "-e", text], capture_output=True, env=env(), timeout=20)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"first\r\n\0last\r\n\0", b""))


if __name__ == "__main__":
    unittest.main()
