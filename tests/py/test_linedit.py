#!/usr/bin/python3
"""The interactive prompt in a pseudo-terminal: typing and editing, cursor
keys, wrapped lines, history recall and search, completion of command names
and of the arguments of show and set against the shell's tables, the pager,
raw mode for the whole edit, Ctrl-C, Ctrl-D, Ctrl-G, Ctrl-L, Ctrl-Z, window
resizes, a long paste, and the plain line reads when the input is no terminal.
Every wait reads until the screen shows what is awaited (no fixed sleeps)."""
import os
import signal
import re
import string
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptydrive import TIMEOUT, Pty, alt, ctrl, qxsh_env  # noqa: E402

QXSH = os.environ.get("QXSH", "qxsh")
HINT = "Type `help` to learn how to use prompt"
MORE = "*** Press <Space> or <Enter> to continue . . ."
ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


# The program's own crash handler answers, also under the sanitizer build.
CRASH_ENV = {"ASAN_OPTIONS": "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"}


def start(rows=24, cols=80, env=None):
    p = Pty([QXSH], rows=rows, cols=cols, env=qxsh_env(env))
    try:
        p.wait_bytes(HINT)
        wait_line(p, "")
    except BaseException:
        p.close()
        raise
    return p


def wait_line(p, text, timeout=TIMEOUT):
    """Waits until the cursor's screen row shows the prompt and text, with the
    cursor right after the text (a line that fits one screen row)."""
    want = ">" + text

    def ready(q):
        r, c = q.screen.cursor()
        return q.screen.row(r) == want.rstrip() and c == len(want)
    p.wait_for(ready, timeout, "prompt line %r" % want)


def not_found(name):
    return "command not found: [%s]" % name


def plain(data):
    """Output bytes without colour and cursor codes, as text."""
    return ANSI.sub(b"", bytes(data)).decode("latin-1")


class Editing(unittest.TestCase):
    def test_typing_and_editing(self):
        with start() as p:
            p.send("abc")
            p.key("left", "left")
            p.send("X", ctrl("a"), "Y")
            p.key("end")
            p.send("Z")
            p.key("backspace")
            wait_line(p, "YaXbc")
            m = p.mark()
            p.key("enter")
            p.wait_bytes(not_found("YaXbc"), m)
            wait_line(p, "")
            # Word keys, case change, cut and paste.
            p.send("hello.world", alt("b"), alt("u"), ctrl("a"), ctrl("k"), ctrl("y"), ctrl("y"))
            wait_line(p, "hello.WORLDhello.WORLD")
            p.send(ctrl("a"), alt("d"), ctrl("e"), ctrl("w"))
            wait_line(p, "")
            p.send("ab", ctrl("t"), "  cd")
            p.key("left", "left")
            p.send(alt("\\"))
            wait_line_cursor(p, "bacd", 2)
            m = p.mark()
            p.key("enter")
            p.wait_bytes(not_found("bacd"), m)

    def test_cursor_keys(self):
        with start() as p:
            p.send("abcd", b"\x1b[1~", "1", b"\x1b[4~", "2", b"\x1b[D\x1b[D", "3", b"\x1b[C", "4")
            wait_line_cursor(p, "1abc3d42", 7)
            p.key("home")
            wait_line_cursor(p, "1abc3d42", 0)
            p.send(b"\x1b[1;5C")  # Ctrl-Right: after the word
            wait_line_cursor(p, "1abc3d42", 8)
            p.key("left", "left", "right")
            wait_line_cursor(p, "1abc3d42", 7)
            p.key("delete")
            wait_line_cursor(p, "1abc3d4", 7)
            m = p.mark()
            p.key("enter")
            p.wait_bytes(not_found("1abc3d4"), m)

    def test_line_that_wraps(self):
        cols = 20
        with start(rows=12, cols=cols) as p:
            text = (string.ascii_letters + string.digits)[:50]
            p.send(text)
            rows = wrapped(">" + text, cols)
            y = wait_rows(p, rows)
            p.wait_for(lambda q: q.screen.cursor() == (y + 2, 11), what="cursor after the text")
            p.key("home")
            p.wait_for(lambda q: q.screen.cursor() == (y, 1), what="cursor at the start")
            p.send("Q")
            wait_rows(p, wrapped(">Q" + text, cols), y)
            p.wait_for(lambda q: q.screen.cursor() == (y, 2), what="cursor after the insert")
            # Up and Down move by screen line inside the text.
            p.key("down")
            p.wait_for(lambda q: q.screen.cursor() == (y + 1, 2), what="cursor one screen line down")
            p.key("backspace")
            left = "Q" + text[:19] + text[20:]
            wait_rows(p, wrapped(">" + left, cols), y)
            m = p.mark()
            p.key("enter")
            p.wait_bytes(not_found(left), m)
            # A line that ends exactly at the right margin puts the cursor on the next row.
            wait_line(p, "")
            p.send("x" * (cols - 1))
            p.wait_for(lambda q: q.screen.row(q.screen.r - 1) == ">" + "x" * (cols - 1) and q.screen.cursor()[1] == 0,
                       what="cursor on the row after a full one")

    def test_long_paste_stays_responsive(self):
        with start() as p:
            word = "p" * 3997
            m = p.mark()
            p.send("zz " + word + "\r")  # one write, as a paste arrives
            at = p.wait_bytes(not_found("zz"), m)
            # The terminal did not echo the paste: the text was drawn once.
            drawn = plain(p.out[m:at])
            self.assertEqual(drawn.count("p"), 3997)
            wait_prompt_after(p, at)
            m = p.mark()
            p.key("f2")  # the whole line is in the history
            p.wait_bytes("   1  zz " + word, m)


class History(unittest.TestCase):
    def test_recall(self):
        with start() as p:
            for cmd in ("first", "second", "third"):
                m = p.mark()
                p.send(cmd + "\r")
                p.wait_bytes(not_found(cmd), m)
                wait_line(p, "")
            p.key("up", "up")
            wait_line(p, "second")
            p.key("up", "up")
            wait_line(p, "first")
            p.key("down")
            wait_line(p, "second")
            p.key("down", "down")
            wait_line(p, "")
            p.send("typed")
            p.key("pgup")
            wait_line(p, "first")
            p.key("pgdn")
            wait_line(p, "typed")
            p.send(ctrl("u"), ctrl("p"))
            wait_line(p, "third")
            m = p.mark()
            p.key("enter")
            p.wait_bytes(not_found("third"), m)
            wait_line(p, "")
            m = p.mark()
            p.key("f2")
            p.wait_bytes("   1  first\r\n   2  second\r\n   3  third\r\n", m)

    def test_pattern_search(self):
        with start() as p:
            for cmd in ("alpha1", "beta", "Alpha2", "gamma"):
                m = p.mark()
                p.send(cmd + "\r")
                p.wait_bytes(not_found(cmd), m)
                wait_line(p, "")
            m = p.mark()
            p.send("typed", ctrl("r"))
            p.wait_bytes("Input Patterns <F1> help: ", m)
            p.send("alpha -beta\r")
            p.wait_bytes("   1  alpha1\r\n   2  Alpha2\r\n", m)
            p.wait_bytes("Input history id: ", m)
            p.send("2\r")
            wait_line(p, "Alpha2")
            m = p.mark()
            p.key("enter")
            p.wait_bytes(not_found("Alpha2"), m)
            wait_line(p, "")  # keys typed before the prompt would meet the terminal's own line mode
            # One match: the id prompt offers 1; a wrong id keeps the typed line.
            m = p.mark()
            p.send("mine", ctrl("r"), "gam\r")
            p.wait_bytes("   1  gamma\r\n", m)
            p.wait_for(lambda q: q.screen.row(q.screen.r) == "Input history id: 1", what="id 1 offered")
            p.send(ctrl("h"), "7\r")
            p.wait_bytes("Invalid history id: 7", m)
            wait_line(p, "mine")
            p.send(ctrl("x"))
            p.key("f4")  # the line as patterns: here empty, all lines
            p.wait_for(lambda q: q.screen.row(q.screen.r) == "Input Patterns <F1> help:", what="F4 prompt")
            p.send(ctrl("g"))
            wait_line(p, "")


# The command tables, names and descriptions in table order: the applet
# table, whose rows come with their applets, then the built-in table.
APPLETS = [
    ("cat", "Concatenate and display files"),
    ("cp", "Copy files and directories"),
    ("mv", "Move (rename) files"),
    ("rm", "Remove files"),
    ("rmdir", "Remove empty directories"),
    ("ln", "Create hard and symbolic links"),
    ("link", "Create a hard link"),
    ("od", "Dump files in octal and other formats"),
    ("cut", "cut selects parts of lines."),
    ("split", "Split a file into pieces"),
    ("tr", "Translate or delete characters"),
    ("sort", "Sort lines of text files"),
    ("cmp", "Compare two files byte by byte"),
    ("uniq", "Report or omit repeated lines"),
    ("sed", "Stream editor for filtering and transforming text"),
    ("grep", "Search for patterns in files"),
    ("awk", "Pattern scanning and processing language"),
    ("ls", "List directory contents"),
    ("du", "Estimate file space usage"),
    ("tree", "Display directories as trees"),
    ("find", "Search for files in a directory hierarchy"),
    ("sleep", "Delay for a specified time"),
    ("crond", "Unix scheduler for automating tasks"),
    ("lua", "lua shell"),
]
BUILTINS = [
    ("show", "Show the status of the program"),
    ("set", "Set public options"),
    ("call", "call application commands"),
    ("pwd", "Print working directory"),
    ("alias", "Define or display alias"),
    ("unalias", "Delete the alias set by alias"),
    ("unset", "Cancel environment variable"),
    ("echo", "Echo the STRING(s) to output"),
    ("env", "Display all variables"),
    ("source", "Exec commands from file"),
    ("system2", "Execute a shell command"),
    ("system3", "Execute a quick shell command"),
    ("exit", "Exit the service program"),
    ("quit", "Quit the current session"),
    ("help", "Display this text"),
    ("?", "Synonym for `help'"),
]
SHOW_ITEMS = [
    ("info", "View program running global info"),
    ("memory", "View program memory stats"),
    ("llog", "show last log"),
    ("dvar", "View program Dynamic variable"),
]
LEVELS = ["verb", "dbg", "info", "noti", "warn", "err", "crit"]


def with_help(rows):
    """A listing with help texts: each word padded to the longest plus 4."""
    width = max(len(w) for w, _ in rows) + 4
    return [(w.ljust(width) + h).rstrip() for w, h in rows]


def sgr(color):
    """The codes that a colour word of one foreground colour writes."""
    fg = color & 0x7f
    return "\x1b[m\x1b[%dm" % ((89 if color & 0x80 else 29) + fg)


def rows_above(q, r, n):
    return [q.screen.row(r - n + i) for i in range(n)] if r >= n else None


def wait_listing(p, before, rows, text):
    """Waits until the line as it was (before), the listed rows and the
    prompt with the text (cursor at its end) stand on consecutive rows."""
    def ready(q):
        r, c = q.screen.cursor()
        return (c == len(">" + text) and q.screen.row(r) == (">" + text).rstrip()
                and rows_above(q, r, len(rows) + 1) == [(">" + before).rstrip()] + rows)
    p.wait_for(ready, what="listing %r and then the prompt line %r" % (rows, ">" + text))


def command_rows(p):
    """The rows that Alt-= lists for the empty line: (name, description) of
    every command, as the screen shows them, the last being "?"."""
    p.send(alt("="))
    found = []

    def ready(q):
        r, c = q.screen.cursor()
        if q.screen.row(r) != ">" or c != 1 or r < 2 or not q.screen.row(r - 1).startswith("? "):
            return False
        top = r - 1
        while top > 0 and q.screen.row(top - 1) != ">":
            top -= 1
        found[:] = [q.screen.row(y) for y in range(top, r)]
        return True
    p.wait_for(ready, what="the listing of every command")
    return [tuple(re.match(r"(\S+) +(.*)$", row).groups()) for row in found]


class Completion(unittest.TestCase):
    def test_one_match_completes_the_name(self):
        with start() as p:
            p.send("pw\t")
            wait_line(p, "pwd ")
            m = p.mark()
            p.key("enter")  # the blank that completion added is not part of the command
            p.wait_bytes(os.path.dirname(os.path.realpath(QXSH)) + "\r", m)  # the shell runs in its own directory
            wait_line(p, "")
            p.send("SH\t")  # case is ignored; the name is written as the table has it
            wait_line(p, "show ")
            p.send(ctrl("g"))
            wait_line(p, "")

    def test_list_every_command(self):
        with start(rows=200) as p:
            rows = command_rows(p)
            names = [n for n, _ in rows]
            # The applet rows first, then the built-in rows, each in table order,
            # with the descriptions of the tables, padded as one listing.
            known = [r for r in APPLETS + BUILTINS if r[0] in names]
            self.assertEqual(rows, known)
            self.assertTrue(any(r in rows for r in APPLETS), "some applet rows are listed")
            width = max(len(n) for n in names) + 4
            want = [n.ljust(width) + d for n, d in rows]
            p.wait_for(lambda q: rows_above(q, q.screen.r, len(want)) == want, what="rows padded to %d" % width)

    def test_several_matches_are_listed(self):
        with start(rows=200) as p:
            rows = command_rows(p)
            wait_line(p, "")
            # Nothing to add: the text stays and the names are listed one per
            # line, each in the colour of its row, the help texts alternating.
            m = p.mark()
            p.send("e\t")
            wait_listing(p, "e", with_help([r for r in rows if r[0].startswith("e")]), "e")
            listing = bytes(p.out[m:]).decode("latin-1")
            self.assertIn(sgr(132) + "echo\x1b[m    " + sgr(8) + "Echo the STRING(s) to output", listing)
            self.assertIn(sgr(135) + "env\x1b[m     " + sgr(7) + "Display all variables", listing)
            self.assertIn(sgr(135) + "exit\x1b[m    " + sgr(7) + "Exit the service program", listing)
            p.send(ctrl("g"))
            wait_line(p, "")
            # An applet name comes before a built-in name.
            p.send("so\t")
            wait_listing(p, "so", with_help([r for r in rows if r[0].startswith("so")]), "so")
            p.send(ctrl("g"))
            wait_line(p, "")
            # A prefix that several names share beyond what is typed: Tab types
            # the shared part, then lists the names.
            case = None
            for n, _ in rows:
                for k in range(1, len(n)):
                    group = [r for r in rows if r[0].lower().startswith(n[:k].lower())]
                    shared = os.path.commonprefix([g[0].lower() for g in group])
                    if len(group) > 1 and len(shared) > k:
                        case = (n[:k], group, group[0][0][:len(shared)])
                        break
                if case:
                    break
            self.assertIsNotNone(case, "no names share more than a typed prefix: %r" % rows)
            typed, group, completed = case
            p.send(typed + "\t")
            wait_listing(p, completed, with_help(group), completed)
            p.send(ctrl("g"))
            wait_line(p, "")

    def test_arguments_of_show_and_set(self):
        with start() as p:
            p.send("show \t")
            wait_listing(p, "show ", with_help(SHOW_ITEMS), "show ")
            p.send("l\t")
            wait_line(p, "show llog ")
            p.send(ctrl("x"), "set lo\t")
            wait_line(p, "set log.level ")
            # The levels have no help texts: they are listed in columns.
            p.send("\t")
            wait_listing(p, "set log.level ", ["".join(w.ljust(8) for w in LEVELS).rstrip()], "set log.level ")
            p.send("n\t")
            wait_line(p, "set log.level noti ")
            p.send(ctrl("x"), "set \t")  # the only variable is offered once as it is, then with its help
            wait_listing(p, "set log.level", ["log.level", "log.level    Set log output level"], "set log.level")
            p.send(ctrl("g"))
            wait_line(p, "")


class Pager(unittest.TestCase):
    def test_help_pages(self):
        with start(rows=10) as p:
            m = p.mark()
            p.key("f1")
            p.wait_bytes(MORE, m)
            first_page = plain(p.out[m:])
            self.assertIn(" Misc Commands", first_page)
            self.assertNotIn("| Ctrl-A, Home", first_page)
            m2 = p.mark()
            p.send(" ")
            p.wait_bytes(MORE, m2)
            self.assertIn("| Ctrl-A, Home", plain(p.out[m2:]))
            m3 = p.mark()
            p.send("q")  # any other key ends the listing
            wait_line(p, "")
            self.assertNotIn(" Control Commands", plain(p.out[m3:]))
            self.assertNotIn(MORE, p.screen.visible())  # the pause line was erased


class ControlKeys(unittest.TestCase):
    def test_ctrl_c_ends_with_status_1(self):
        with start() as p:
            p.send("abc")
            wait_line(p, "abc")
            p.send(ctrl("c"))
            self.assertEqual(p.wait_exit(), 1)
            attrs = termios.tcgetattr(p.master)
            self.assertTrue(attrs[3] & termios.ICANON and attrs[3] & termios.ECHO, "terminal mode restored")

    def test_crash_at_the_prompt_gives_the_terminal_back(self):
        with start(env=CRASH_ENV) as p:
            p.send("abc")
            wait_line(p, "abc")
            p.proc.send_signal(signal.SIGSEGV)
            self.assertEqual(p.wait_exit(), 254)
            attrs = termios.tcgetattr(p.master)
            self.assertTrue(attrs[3] & termios.ICANON and attrs[3] & termios.ECHO, "terminal mode restored")

    def test_raw_mode_for_the_whole_edit(self):
        def lflag(q):
            return termios.tcgetattr(q.master)[3]
        with start() as p:
            attrs = termios.tcgetattr(p.master)
            self.assertFalse(attrs[3] & (termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN))
            self.assertFalse(attrs[0] & termios.IXON)
            # Flow control, quit and literal-next keys reach the editor:
            # Ctrl-S searches, Ctrl-Q and Ctrl-\ are ignored, Ctrl-V pastes.
            p.send("ab", ctrl("q"), ctrl("\\"), ctrl("u"), ctrl("v"), ctrl("v"))
            wait_line(p, "abab")
            m = p.mark()
            p.send(ctrl("s"))
            p.wait_bytes("Input Patterns <F1> help: ", m)
            p.send(ctrl("g"))
            wait_line(p, "abab")
            p.send(ctrl("x"))
            wait_line(p, "")
            # A command runs with the terminal in its normal mode: cat reads a
            # line that the terminal echoes, and Ctrl-D ends its input.
            m = p.mark()
            p.send("cat\r")
            p.wait_for(lambda q: lflag(q) & termios.ICANON and lflag(q) & termios.ECHO and lflag(q) & termios.ISIG,
                       what="the normal mode while cat runs")
            p.send("typed\r")
            p.wait_bytes("typed\r\ntyped\r\n", m)  # the echo, then the copy
            p.send(ctrl("d"))
            wait_prompt_after(p, p.out.find(b"typed\r\ntyped\r\n", m))
            self.assertFalse(lflag(p) & (termios.ICANON | termios.ECHO | termios.ISIG))

    def test_ctrl_d(self):
        with start() as p:
            m = p.mark()
            p.send(ctrl("d"))  # empty line: abandoned, the session goes on
            p.wait_for(lambda q: q.out.find(b">", m) >= 0 and q.screen.row(q.screen.r) == ">", what="new prompt")
            p.send("abc")
            p.key("left")
            p.send(ctrl("d"), ctrl("d"))  # deletes under the cursor, then nothing at the end
            wait_line(p, "ab")
            m2 = p.mark()
            p.key("enter")
            p.wait_bytes(not_found("ab"), m2)
            self.assertNotIn("command not found", plain(p.out[m:m2]))

    def test_ctrl_g_abandons(self):
        with start() as p:
            p.send("abc")
            wait_line(p, "abc")
            m = p.mark()
            p.send(ctrl("g"))
            wait_line(p, "")
            p.send("zz\r")
            p.wait_bytes(not_found("zz"), m)
            self.assertNotIn(not_found("abc"), plain(p.out[m:]))

    def test_ctrl_l_clears_the_screen(self):
        with start() as p:
            p.send("abc", ctrl("l"))
            p.wait_for(lambda q: q.screen.row(0) == ">abc" and q.screen.cursor() == (0, 4), what="line on a clear screen")

    def test_ctrl_z_stops_and_redraws(self):
        with start() as p:
            p.send("abc")
            wait_line(p, "abc")
            p.send(ctrl("z"))
            deadline = time.monotonic() + TIMEOUT
            while proc_state(p.proc.pid) != "T":
                self.assertLess(time.monotonic(), deadline, "process did not stop")
                time.sleep(0.05)
            m = p.mark()
            os.kill(p.proc.pid, 18)  # SIGCONT
            p.wait_bytes("abc", m)
            wait_line(p, "abc")
            p.send("d\r")
            p.wait_bytes(not_found("abcd"), m)

    def test_resize_redraws(self):
        with start(cols=40) as p:
            p.send("abcdef")
            wait_line(p, "abcdef")
            m = p.mark()
            p.resize(24, 4)
            p.wait_bytes("\x1b[J", m)
            p.wait_for(lambda q: q.screen.row(q.screen.r - 1) == ">abc" and q.screen.row(q.screen.r) == "def",
                       what="line redrawn at the new width")
            p.send("\r")
            p.wait_bytes(not_found("abcdef"), m)

    def test_resize_while_output_waits(self):
        # A long listing fills the terminal's buffers while nobody reads them;
        # window-size changes meanwhile must not cut what the editor writes.
        lines = ["zz%02d " % i + string.ascii_letters[i] * 3995 for i in range(20)]
        with start(rows=300, cols=1000) as p:
            for text in lines:
                m = p.mark()
                p.send(text + "\r")
                p.wait_bytes(not_found("zz" + text[2:4]), m)
                wait_prompt_after(p, m)
            m = p.mark()
            p.key("f2")
            for i in range(40):  # the output is not read meanwhile
                p.set_size(300, 1000 + i % 2)
                time.sleep(0.005)
            p.set_size(300, 1000)
            p.wait_bytes("  20  " + lines[19] + "\r\n", m)
            listing = bytes(p.out[m:]).decode("latin-1")
            for i, text in enumerate(lines):
                self.assertIn("%4d  %s\r\n" % (i + 1, text), listing)

    def test_keyboard_debug_mode(self):
        with start() as p:
            m = p.mark()
            p.send(b"\x1e")  # Ctrl-^
            p.wait_bytes("Enter keyboard debug mode, <Ctrl-C> to exit debug", m)
            p.send("a", ctrl("c"))
            p.wait_bytes(" 97 0x61 (a)", m)
            wait_line(p, "")
            p.send("ok\r")
            p.wait_bytes(not_found("ok"), m)


class PlainInput(unittest.TestCase):
    def test_pipe_reads_plain_lines(self):
        r = subprocess.run([QXSH], input=b"abc\r\nxyz\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env=qxsh_env(), timeout=TIMEOUT)
        out = r.stdout.decode("latin-1")
        self.assertIn(not_found("abc"), out)
        self.assertIn(not_found("xyz"), out)
        self.assertNotIn(">", out)  # no prompt
        self.assertEqual(r.returncode, 0)

    def test_dumb_terminal_reads_plain_lines(self):
        with Pty([QXSH], env=qxsh_env({"TERM": "DUMB"})) as p:
            p.wait_bytes(HINT)
            m = p.mark()
            p.send("abc\r")
            p.wait_bytes(not_found("abc"), m)
            self.assertNotIn(">", plain(p.out[m:]))


def wait_line_cursor(p, text, pos, timeout=TIMEOUT):
    want = ">" + text
    p.wait_for(lambda q: q.screen.row(q.screen.r) == want and q.screen.cursor()[1] == 1 + pos, timeout,
               "line %r with the cursor at %d" % (want, pos))


def wait_prompt_after(p, at):
    p.wait_for(lambda q: q.out.find(b">", at) >= 0 and q.screen.row(q.screen.r) == ">", what="prompt")


def wrapped(all_text, cols):
    return [all_text[i:i + cols] for i in range(0, len(all_text), cols)]


def wait_rows(p, rows, y=None):
    """Waits until consecutive screen rows show the given texts; returns the first row's index."""
    found = []

    def ready(q):
        for top in ([y] if y is not None else range(q.screen.rows - len(rows) + 1)):
            if all(q.screen.row(top + i) == rows[i] for i in range(len(rows))):
                found[:] = [top]
                return True
        return False
    p.wait_for(ready, what="rows %r" % rows)
    return found[0]


def proc_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


if __name__ == "__main__":
    unittest.main(verbosity=2)
