"""Shared pieces of the program tests: the program under test, a clean
environment for it (the sanitizer's options passed on), and the prefix that
runs a command as the unprivileged user 65534 without supplementary groups."""
import os

EXE = os.environ.get("QXSH", "")
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def env(**extra):
    e = {"PATH": "/usr/bin:/bin", "LANG": "C"}
    if os.environ.get("ASAN_OPTIONS"):
        e["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
    e.update(extra)
    return e
