#!/usr/bin/env python3
"""Runs a table of program cases against the built qxsh and compares bytes.

A table is a TOML file of [[case]] rows. Each row runs the program once in a
fresh temporary directory and may say:
  name            what the row shows (required)
  args            argument list after the program name
  stdin           text given on standard input (stdin_hex: the same as hex)
  env             variables added to the clean environment; env_unset drops some
  files           {relative path = content} written into the directory first
  setup           shell commands (sh -e) run in the directory before the program,
                  after the files are written (links, times, modes, trees)
  file_modes      {relative path = mode} set on those files (TOML 0o600)
  stdout          exact expected standard output (stdout_hex: as hex)
  stdout_contains text (or list of texts) that must appear in standard output
  stderr          exact expected standard error
  stderr_contains text (or list of texts) that must appear in standard error
  stderr_absent   text (or list) that must not appear in standard error
  status          expected exit status (default 0); a negative value is a signal
  check_files     {relative path = expected content} read after the run
  timeout         seconds (default 20)
  check           a sh script run in the directory after the program; its
                  standard output must equal check_stdout
  skip_unless     a sh condition; when it fails the row is skipped with a
                  message (skip_why says why)
  as_nobody       run as user and group 65534 without supplementary groups
                  (setpriv); the directory is readable and searchable, not
                  writable, for that user
  unprivileged    the same, with the directory writable for that user too
                  (both are skipped unless run as root with setpriv present)
  fsize_limit     RLIMIT_FSIZE in bytes for the run (SIGXFSZ ignored), so a
                  write past it fails with EFBIG like a full disk
  stdout_to       a path that standard output is opened on ("/dev/full")
In every text "{tmp}" stands for the row's directory. CR, LF and NUL bytes are
compared and shown exactly. A text (a file's content, stdin, stdout, stderr)
may also be a list of pieces, each a string or [string, count] for the string
repeated count times, to make large inputs without writing them out.
"""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import tomllib

NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
CRASH_ASAN = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"


def as_list(v):
    return [] if v is None else (v if isinstance(v, list) else [v])


def expand(text, tmp):
    if isinstance(text, list):
        text = "".join(p[0] * p[1] if isinstance(p, list) else p for p in text)
    return text.replace("{tmp}", tmp)


def shown(data):
    """A text for a failure message; a large one is cut in its middle."""
    return repr(data) if len(data) <= 4000 else repr(data[:2000]) + f" ... ({len(data)} bytes) ... " + repr(data[-2000:])


def want_bytes(case, key, tmp):
    if key + "_hex" in case:
        return bytes.fromhex(case[key + "_hex"])
    if key in case:
        return expand(case[key], tmp).encode("utf-8", "surrogateescape")
    return None


def base_env():
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": os.environ.get("HOME", "/root"),
           "LANG": "C", "TERM": "dumb"}
    asan = os.environ.get("ASAN_OPTIONS")
    if asan:
        env["ASAN_OPTIONS"] = asan
    return env


def sh(script, tmp, env, stop_on_error=False):
    flags = "-ec" if stop_on_error else "-c"
    return subprocess.run(["/bin/sh", flags, expand(script, tmp)], capture_output=True, env=env, cwd=tmp, timeout=60)


def limits(case):
    fsize = case.get("fsize_limit")
    if fsize is None:
        return None

    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
    return apply


def skipped(case):
    cond = case.get("skip_unless")
    if not cond:
        return False
    with tempfile.TemporaryDirectory(prefix="qxcase") as tmp:
        if sh(cond, tmp, base_env()).returncode == 0:
            return False
    print(f"SKIP {case['name']}: {case.get('skip_why', 'condition not met')}")
    return True


def run_case(exe, case):
    problems = []
    with tempfile.TemporaryDirectory(prefix="qxcase") as tmp:
        if case.get("unprivileged"):
            os.chmod(tmp, 0o777)
        for rel, content in case.get("files", {}).items():
            path = os.path.join(tmp, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(expand(content, tmp).encode("utf-8", "surrogateescape"))
        for rel, mode in case.get("file_modes", {}).items():
            os.chmod(os.path.join(tmp, rel), mode)
        env = base_env()
        if case.get("crash"):
            env["ASAN_OPTIONS"] = CRASH_ASAN
        for k, v in case.get("env", {}).items():
            env[k] = expand(str(v), tmp)
        for k in case.get("env_unset", []):
            env.pop(k, None)
        if "setup" in case:
            r = sh(case["setup"], tmp, env, stop_on_error=True)
            if r.returncode != 0:
                return [f"setup failed: {r.stderr!r}"]
        stdin = want_bytes(case, "stdin", tmp) or b""
        args = [exe] + [expand(a, tmp) for a in case.get("args", [])]
        if case.get("as_nobody") or case.get("unprivileged"):
            os.chmod(tmp, 0o777 if case.get("unprivileged") else 0o755)
            args = NOBODY + args
        out = open(case["stdout_to"], "wb") if "stdout_to" in case else subprocess.PIPE
        try:
            p = subprocess.run(args, input=stdin, stdout=out, stderr=subprocess.PIPE, env=env, cwd=tmp,
                               timeout=case.get("timeout", 20), preexec_fn=limits(case))
        except subprocess.TimeoutExpired:
            return ["timed out"]
        finally:
            if out is not subprocess.PIPE:
                out.close()
        if p.stdout is None:
            p.stdout = b""
        status = case.get("status", 0)
        if p.returncode != status:
            problems.append(f"status {p.returncode}, want {status}")
        for key, got in (("stdout", p.stdout), ("stderr", p.stderr)):
            want = want_bytes(case, key, tmp)
            if want is not None and got != want:
                problems.append(f"{key}:\n    got  {shown(got)}\n    want {shown(want)}")
            for part in as_list(case.get(key + "_contains")):
                if expand(part, tmp).encode() not in got:
                    problems.append(f"{key} lacks {part!r}:\n    got  {shown(got)}")
            for part in as_list(case.get(key + "_absent")):
                if expand(part, tmp).encode() in got:
                    problems.append(f"{key} holds {part!r}:\n    got  {shown(got)}")
        for rel, content in case.get("check_files", {}).items():
            path = os.path.join(tmp, rel)
            try:
                with open(path, "rb") as f:
                    got = f.read()
            except OSError as e:
                problems.append(f"file {rel}: {e}")
                continue
            want = expand(content, tmp).encode("utf-8", "surrogateescape")
            if got != want:
                problems.append(f"file {rel}:\n    got  {shown(got)}\n    want {shown(want)}")
        if "check" in case:
            r = sh(case["check"], tmp, env)
            want = expand(case.get("check_stdout", ""), tmp).encode("utf-8", "surrogateescape")
            if r.stdout != want:
                problems.append(f"check:\n    got  {r.stdout!r}\n    want {want!r}\n    stderr {r.stderr!r}")
    return problems


def main():
    exe, table = sys.argv[1], sys.argv[2]
    with open(table, "rb") as f:
        cases = tomllib.load(f).get("case", [])
    failed = 0
    for case in cases:
        if case.get("skip_sanitize") and os.environ.get("QX_SANITIZE") == "ON":
            continue
        if (case.get("as_nobody") or case.get("unprivileged")) and (os.geteuid() != 0 or shutil.which("setpriv") is None):
            print(f"skip {case['name']} (needs root and setpriv)")
            continue
        if skipped(case):
            continue
        problems = run_case(exe, case)
        if problems:
            failed += 1
            print(f"FAIL {case['name']}")
            for p in problems:
                print("  " + p)
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed or not cases else 0


if __name__ == "__main__":
    sys.exit(main())
