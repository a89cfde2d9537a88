"""Drives a program in a pseudo-terminal: starts it, sends keys, reads the
bytes it writes and keeps a model of the screen they draw.

The screen model knows what the line editor and the usual terminal helpers
write: printable bytes with a pending right margin, CR, LF (the terminal's
output processing makes it CR LF), BS, cursor moves ESC [ n A/B/C/D, ESC [ r;c H,
ESC [ J / 2J / K, and ignores colours and other sequences. NUL is ignored.
A sequence cut between two reads is kept until the rest arrives.

Every wait here reads until the screen or the output shows what is awaited;
its time-out is only a guard against a hang, generous so that a loaded
machine (parallel tests, sanitizer builds) never trips it.
"""
import errno
import fcntl
import os
import select
import signal
import struct
import subprocess
import termios
import time

# Guard of every wait: long enough for any loaded machine, short enough to
# report a hang before the test runner's own limit.
TIMEOUT = 60.0

KEYS = {
    "up": b"\x1b[A", "down": b"\x1b[B", "right": b"\x1b[C", "left": b"\x1b[D",
    "home": b"\x1b[H", "end": b"\x1b[F", "delete": b"\x1b[3~", "insert": b"\x1b[2~",
    "pgup": b"\x1b[5~", "pgdn": b"\x1b[6~",
    "f1": b"\x1bOP", "f2": b"\x1bOQ", "f3": b"\x1bOR", "f4": b"\x1bOS",
    "enter": b"\r", "tab": b"\t", "backspace": b"\x7f",
}


def ctrl(c):
    return bytes([ord(c) & 0x1f])


def alt(c):
    return b"\x1b" + (c.encode() if isinstance(c, str) else c)


class Screen:
    def __init__(self, rows, cols):
        self.rows, self.cols = rows, cols
        self.clear()

    def clear(self):
        self.cells = [[" "] * self.cols for _ in range(self.rows)]
        self.r = self.c = 0
        self.pending = False
        self.scrolled = []  # rows that scrolled off the top, oldest first
        self.partial = b""  # an escape sequence whose end has not arrived yet

    def _newline(self):
        self.r += 1
        if self.r >= self.rows:
            self.scrolled.append("".join(self.cells.pop(0)).rstrip())
            del self.scrolled[:-2000]
            self.cells.append([" "] * self.cols)
            self.r = self.rows - 1

    def _put(self, ch):
        if self.pending:
            self.pending = False
            self.c = 0
            self._newline()
        self.cells[self.r][self.c] = ch
        if self.c == self.cols - 1:
            self.pending = True
        else:
            self.c += 1

    def feed(self, data):
        data = self.partial + bytes(data)
        self.partial = b""
        i, n = 0, len(data)
        while i < n:
            b = data[i]
            if b == 0x1b and i + 1 >= n:  # ESC alone: the rest comes with the next read
                self.partial = data[i:]
                return
            if b == 0x1b and data[i + 1] == ord("["):
                j = i + 2
                while j < n and (chr(data[j]).isdigit() or data[j] in b";?"):
                    j += 1
                if j >= n:
                    self.partial = data[i:]
                    return
                self._csi(data[i + 2:j].decode(), chr(data[j]))
                i = j + 1
                continue
            if b == 0x1b and data[i + 1] == ord("]"):  # OSC: up to BEL or ST
                j = i + 2
                while j < n and data[j] != 7 and not (data[j] == 0x1b and j + 1 < n and data[j + 1] == ord("\\")):
                    j += 1
                if j >= n or (data[j] == 0x1b and j + 1 >= n):
                    self.partial = data[i:]
                    return
                i = j + (1 if data[j] == 7 else 2)
                continue
            if b == 0x1b:
                i += 2
                continue
            if b == 13:
                self.c, self.pending = 0, False
            elif b == 10:
                self.c, self.pending = 0, False
                self._newline()
            elif b == 8:
                if self.pending:
                    self.pending = False
                elif self.c > 0:
                    self.c -= 1
            elif b >= 32 and b != 127:
                self._put(chr(b))
            i += 1

    def _csi(self, arg, fin):
        priv = arg.startswith("?")
        parts = [int(p) if p.isdigit() else 0 for p in arg.lstrip("?").split(";")] if arg else []
        n = parts[0] if parts and parts[0] else 1
        if fin == "m" or priv:
            return
        self.pending = False
        if fin == "A":
            self.r = max(0, self.r - n)
        elif fin == "B":
            self.r = min(self.rows - 1, self.r + n)
        elif fin == "C":
            self.c = min(self.cols - 1, self.c + n)
        elif fin == "D":
            self.c = max(0, self.c - n)
        elif fin == "H":
            row = parts[0] if len(parts) > 0 and parts[0] else 1
            col = parts[1] if len(parts) > 1 and parts[1] else 1
            self.r, self.c = min(row, self.rows) - 1, min(col, self.cols) - 1
        elif fin == "J":
            mode = parts[0] if parts else 0
            if mode == 0:
                self.cells[self.r][self.c:] = [" "] * (self.cols - self.c)
                for y in range(self.r + 1, self.rows):
                    self.cells[y] = [" "] * self.cols
            elif mode == 2:
                self.cells = [[" "] * self.cols for _ in range(self.rows)]
        elif fin == "K":
            self.cells[self.r][self.c:] = [" "] * (self.cols - self.c)

    def row(self, y):
        return "".join(self.cells[y]).rstrip()

    def lines(self):
        """Every row, the scrolled-off ones first, without trailing blank rows."""
        out = self.scrolled + [self.row(y) for y in range(self.rows)]
        while out and not out[-1]:
            out.pop()
        return out

    def text(self):
        return "\n".join(self.lines())

    def visible(self):
        return "\n".join(self.row(y) for y in range(self.rows)).rstrip("\n")

    def cursor(self):
        return self.r, self.c


class Pty:
    """One program on a pseudo-terminal of the given size."""

    def __init__(self, argv, rows=24, cols=80, env=None, cwd=None):
        self.master, slave = os.openpty()
        self.set_size(rows, cols, fd=slave)
        self.screen = Screen(rows, cols)
        self.out = bytearray()
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env, cwd=cwd,
                                     start_new_session=True, preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0),
                                     close_fds=True)
        os.close(slave)
        self.status = None

    def set_size(self, rows, cols, fd=None):
        fcntl.ioctl(self.master if fd is None else fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    def resize(self, rows, cols):
        """Changes the window size; the kernel signals the foreground group."""
        self.set_size(rows, cols)
        self.screen.rows, self.screen.cols = rows, cols
        old = self.screen.cells
        self.screen.cells = [(line + [" "] * cols)[:cols] for line in old[:rows]]
        while len(self.screen.cells) < rows:
            self.screen.cells.append([" "] * cols)
        self.screen.r = min(self.screen.r, rows - 1)
        self.screen.c = min(self.screen.c, cols - 1)

    def send(self, *data):
        """Writes texts or bytes as typed."""
        for d in data:
            os.write(self.master, d.encode() if isinstance(d, str) else d)

    def key(self, *names):
        """Presses named keys (see KEYS)."""
        for n in names:
            os.write(self.master, KEYS[n])

    def _read_some(self, timeout):
        r, _, _ = select.select([self.master], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError as e:
            if e.errno == errno.EIO:  # the program has gone
                return None
            raise
        if not data:
            return None
        self.out += data
        self.screen.feed(data)
        return True

    def wait_for(self, cond, timeout=TIMEOUT, what=None):
        """Reads until cond(self) holds; fails with the screen after the timeout (a guard only)."""
        end = time.monotonic() + timeout
        while not cond(self):
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %s; screen:\n%s\nbytes tail: %r" %
                                     (what or cond, self.screen.visible(), bytes(self.out[-400:])))
            if self._read_some(min(left, 0.5)) is None:
                if not cond(self):
                    raise AssertionError("program ended while waiting for %s; screen:\n%s" %
                                         (what or cond, self.screen.visible()))
                return

    def wait_text(self, text, timeout=TIMEOUT):
        """Waits until the screen (scrolled rows included) holds the text."""
        self.wait_for(lambda p: text in p.screen.text(), timeout, repr(text))

    def wait_bytes(self, data, start=0, timeout=TIMEOUT):
        if isinstance(data, str):
            data = data.encode()
        self.wait_for(lambda p: p.out.find(data, start) >= 0, timeout, repr(data))
        return self.out.find(data, start)

    def mark(self):
        """A position in the output; wait_bytes from it sees only what comes later."""
        return len(self.out)

    def wait_exit(self, timeout=TIMEOUT):
        end = time.monotonic() + timeout
        while self.proc.poll() is None and time.monotonic() < end:
            self._read_some(0.1)
        if self.proc.poll() is None:
            raise AssertionError("program did not end; screen:\n" + self.screen.visible())
        while self._read_some(0.5):  # what it wrote last, up to the end of the output
            pass
        self.status = self.proc.returncode
        return self.status

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
        try:
            os.close(self.master)
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def qxsh_env(extra=None):
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": os.environ.get("HOME", "/root"), "LANG": "C",
           "TERM": "xterm"}
    for k in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
        if k in os.environ:
            env[k] = os.environ[k]
    if extra:
        env.update(extra)
    return env
