// The terminal for applets: window size with the LINES and COLUMNS overrides,
// the dumb terminal test and raw mode, over the platform's terminal layer.
#include <cstdlib>
#include <cstring>

#include "applets/libbb/bb_sys.h"
#include "libpal/os/posix/os_term.h"

int bb_terminal_size(int fd, unsigned *width, unsigned *height) { return os_term_size(fd, width, height); }

int bb_terminal_width(int fd) {
  unsigned w;
  bb_terminal_size(fd, &w, nullptr);
  return (int)w;
}

int bb_is_TERM_dumb() {
  const char *t = getenv("TERM");
  return t && strcmp(t, "dumb") == 0;
}

int bb_set_termios_to_raw(int fd, struct termios *old) { return os_term_set_raw(fd, old); }

int bb_tcsetattr(int fd, const struct termios *t) { return os_term_set(fd, t); }
