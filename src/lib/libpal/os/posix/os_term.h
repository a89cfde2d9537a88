// The terminal: raw modes held with nesting and given back at exit or crash,
// the window size with the COLUMNS and LINES overrides, the window-change hook.
#pragma once

struct termios;

// How raw a held terminal is. CBREAK: no line mode, no echo. KEYS (the line
// editor): also no signal keys, no extended input keys and no flow control,
// so Ctrl-C, Ctrl-Z, Ctrl-V, Ctrl-S and Ctrl-Q reach the program; output
// processing stays on. RAW: the system's full raw mode, output included.
enum os_term_mode_t : int { OS_TERM_CBREAK = 0, OS_TERM_KEYS = 1, OS_TERM_RAW = 2 };

// Holds the terminal on fd in mode. Holds nest: the first saves the mode it
// finds and sets the new one, the inner ones only count (the outer mode
// stays). 0; -1 with errno when fd is no terminal (nothing is held) or the
// new mode could not be set (the hold counts all the same).
int os_term_raw_enter(int fd, os_term_mode_t mode);
// Ends one hold; the last one flushes the C library's standard output and
// gives the saved mode back once the output has drained. 0 or -1 (errno).
int os_term_raw_leave();
// Holds now open (0 when the terminal is in its own mode).
int os_term_raw_depth();
// While a hold is open, the saved mode is given back at exit and by the
// crash handler; this is that step, safe in a signal handler.
void os_term_restore_now();

// The mode of a terminal and a change of it that takes effect at once, for
// callers that keep their own saved copy; 0 or -1.
int os_term_get(int fd, struct termios *t);
int os_term_set(int fd, const struct termios *t);
// Saves the mode into *old (when given) and sets fd to OS_TERM_RAW; 0 or -1.
int os_term_set_raw(int fd, struct termios *old);

bool os_term_isatty(int fd);
enum : int { OS_TERM_READ_INTR = -3 };
// The next byte of fd, or -1 at its end or on an error. The wait is a poll,
// which a signal interrupts even when its handler restarts other calls, so
// that a window-size change is seen at once: OS_TERM_READ_INTR.
int os_term_read_byte(int fd);
// The window of fd's terminal as the system reports it; 0, or -1 when fd is
// no terminal (rows and cols untouched).
int os_term_winsize(int fd, int *rows, int *cols);
// The size for laying out text: the window of fd (-1: the first terminal
// among 1, 2 and 0, else /dev/tty), COLUMNS and LINES, when set, in place of
// what it reports, and 80 columns or 24 lines for a value outside 2..29999.
// The result of the window query.
int os_term_size(int fd, unsigned *width, unsigned *height);

// Calls fn on each window-size change (with SA_RESTART, so no write is cut
// short) until os_term_winch_unhook puts the previous disposition back. A
// second hook replaces the first and keeps the disposition saved first.
void os_term_winch_hook(void (*fn)(int));
void os_term_winch_unhook();
// Stops the process as the terminal's stop key would (job control).
void os_term_stop_self();
