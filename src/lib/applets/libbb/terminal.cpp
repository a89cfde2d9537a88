// The terminal: window size with the LINES and COLUMNS overrides, the dumb
// terminal test, and raw mode.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "applets/libbb/bb_sys.h"

static unsigned env_or(const char *name, unsigned value) {
  const char *s = getenv(name);
  if (s && *s) value = (unsigned)strtoul(s, nullptr, 10);
  return value;
}

int bb_terminal_size(int fd, unsigned *width, unsigned *height) {
  struct winsize ws;
  memset(&ws, 0, sizeof ws);
  int opened = -1;
  if (fd == -1) {
    for (int f : {1, 2, 0})
      if (isatty(f)) {
        fd = f;
        break;
      }
    if (fd == -1) fd = opened = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  }
  int r = fd >= 0 ? ioctl(fd, TIOCGWINSZ, &ws) : -1;
  if (opened >= 0) close(opened);
  unsigned w = env_or("COLUMNS", ws.ws_col), h = env_or("LINES", ws.ws_row);
  if (w < 2 || w > 29999) w = 80;
  if (h < 2 || h > 29999) h = 24;
  if (width) *width = w;
  if (height) *height = h;
  return r;
}

int bb_terminal_width(int fd) {
  unsigned w;
  bb_terminal_size(fd, &w, nullptr);
  return (int)w;
}

int bb_is_TERM_dumb() {
  const char *t = getenv("TERM");
  return t && strcmp(t, "dumb") == 0;
}

int bb_set_termios_to_raw(int fd, struct termios *old) {
  struct termios t;
  if (tcgetattr(fd, &t) != 0) return -1;
  if (old) *old = t;
  cfmakeraw(&t);
  return tcsetattr(fd, TCSANOW, &t);
}

int bb_tcsetattr(int fd, const struct termios *t) { return tcsetattr(fd, TCSANOW, t); }
