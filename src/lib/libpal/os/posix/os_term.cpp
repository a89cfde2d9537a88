// Terminal modes, window size and the window-change signal over termios and
// ioctl. One saved mode serves the whole process, as there is one terminal.
#include "libpal/os/posix/os_term.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "libpal/os/posix/pl_signal.h"

namespace {

// The mode found by the outermost hold; valid while g_depth > 0 and g_saved_ok.
struct termios g_saved;
// Set once g_saved holds a mode and cleared by the last leave; the exit and crash steps test it,
// so they touch the terminal only while a hold is open.
bool g_saved_ok = false;
// Descriptor of the outermost hold. The last leave restores this one, whatever fd the inner holds
// were given.
int g_fd = -1;
int g_depth = 0;

// Edits the settings in place, so flags not named here stay as they were found. KEYS adds its own
// changes and falls through to those of CBREAK.
void make_mode(struct termios *t, os_term_mode_t mode) {
  switch (mode) {
    case OS_TERM_RAW: cfmakeraw(t); break;
    case OS_TERM_KEYS:
      t->c_lflag &= ~(tcflag_t)(ISIG | IEXTEN);
      t->c_iflag &= ~(tcflag_t)IXON;
      [[fallthrough]];
    case OS_TERM_CBREAK:
      t->c_lflag &= ~(tcflag_t)(ICANON | ECHO);
      t->c_cc[VMIN] = 1;
      t->c_cc[VTIME] = 0;
      break;
  }
}

void restore_at_exit() {
  if (g_saved_ok) tcsetattr(g_fd, TCSADRAIN, &g_saved);
}

void restore_at_crash(int) { os_term_restore_now(); }

// The exit and crash steps are set up by the first hold that saved a mode.
void hook_restore() {
  // Holds may open and close many times; without this flag each outermost one would register
  // another exit step.
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  atexit(restore_at_exit);
  if (g_pl_crash_proc == nullptr) g_pl_crash_proc = restore_at_crash;
}

unsigned env_or(const char *name, unsigned value) {
  const char *s = getenv(name);
  // Text that is no number gives 0, which os_term_size then replaces with its default.
  if (s && *s) value = (unsigned)strtoul(s, nullptr, 10);
  return value;
}

struct sigaction g_winch_saved;
bool g_winch_hooked = false;

}  // namespace

int os_term_raw_enter(int fd, os_term_mode_t mode) {
  if (g_depth > 0) {
    g_depth++;
    return 0;
  }
  struct termios t;
  if (tcgetattr(fd, &t) != 0) return -1;
  g_saved = t;
  g_saved_ok = true;
  g_fd = fd;
  // The hold counts from here, before the new mode is set, so a leave is due even when the
  // tcsetattr below fails.
  g_depth = 1;
  hook_restore();
  make_mode(&t, mode);
  return tcsetattr(fd, TCSANOW, &t) == 0 ? 0 : -1;
}

int os_term_raw_leave() {
  if (g_depth == 0) return 0;
  if (--g_depth > 0) return 0;
  // Buffered text has to reach the terminal first: the TCSADRAIN below waits only for what was
  // already written.
  fflush(stdout);
  g_saved_ok = false;
  return tcsetattr(g_fd, TCSADRAIN, &g_saved) == 0 ? 0 : -1;
}

int os_term_raw_depth() { return g_depth; }

void os_term_restore_now() {
  if (g_saved_ok) tcsetattr(g_fd, TCSANOW, &g_saved);
}

int os_term_get(int fd, struct termios *t) { return tcgetattr(fd, t); }
int os_term_set(int fd, const struct termios *t) { return tcsetattr(fd, TCSANOW, t); }

// Works outside the holds: g_saved is untouched, so the caller must put *old back with
// os_term_set.
int os_term_set_raw(int fd, struct termios *old) {
  struct termios t;
  if (tcgetattr(fd, &t) != 0) return -1;
  if (old) *old = t;
  make_mode(&t, OS_TERM_RAW);
  return tcsetattr(fd, TCSANOW, &t);
}

bool os_term_isatty(int fd) { return isatty(fd) == 1; }

int os_term_read_byte(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, -1) < 0) return errno == EINTR ? OS_TERM_READ_INTR : -1;
  unsigned char c;
  for (;;) {
    ssize_t r = read(fd, &c, 1);
    // c is unsigned, so the byte 0xFF comes back as 255 and cannot be taken for -1.
    if (r == 1) return c;
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
}

int os_term_winsize(int fd, int *rows, int *cols) {
  struct winsize ws;
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return -1;
  if (rows) *rows = ws.ws_row;
  if (cols) *cols = ws.ws_col;
  return 0;
}

int os_term_size(int fd, unsigned *width, unsigned *height) {
  int opened = -1;
  if (fd == -1) {
    for (int f : {1, 2, 0})
      if (isatty(f)) {
        fd = f;
        break;
      }
    // opened remembers only a descriptor made here, so the caller's and the standard ones are not
    // closed below.
    if (fd == -1) fd = opened = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  }
  int rows = 0, cols = 0;
  int r = fd >= 0 ? os_term_winsize(fd, &rows, &cols) : -1;
  if (opened >= 0) close(opened);
  // With a window 200 wide and 50 high, COLUMNS=120 gives 120 by 50. After a failed query both
  // start at 0 and end as 80 and 24 unless the variables say otherwise.
  unsigned w = env_or("COLUMNS", (unsigned)cols), h = env_or("LINES", (unsigned)rows);
  if (w < 2 || w > 29999) w = 80;
  if (h < 2 || h > 29999) h = 24;
  if (width) *width = w;
  if (height) *height = h;
  return r;
}

void os_term_winch_hook(void (*fn)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = fn;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  // Only the first hook saves the old disposition; a second would otherwise save the first hook's
  // own handler.
  sigaction(SIGWINCH, &sa, g_winch_hooked ? nullptr : &g_winch_saved);
  g_winch_hooked = true;
}

void os_term_winch_unhook() {
  if (!g_winch_hooked) return;
  g_winch_hooked = false;
  sigaction(SIGWINCH, &g_winch_saved, nullptr);
}

// SIGSTOP cannot be caught or ignored; the process goes on from here after SIGCONT.
void os_term_stop_self() { kill(getpid(), SIGSTOP); }
