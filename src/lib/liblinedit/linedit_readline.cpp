// The readline entries: the line editor on a terminal, and a plain line read
// when the standard input is no terminal or TERM names one it cannot drive.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "liblinedit/linedit_impl.h"
#include "libpal/string/str_tools_ascii.h"
#include "liblog/log2.h"

// TERM names a terminal that the editor cannot drive: plain reads there.
static bool dumb_terminal() {
  const char *term = getenv("TERM");
  if (!term) return false;
  using qx_ascii::icmp;
  return icmp(term, "dumb") == 0 || icmp(term, "cons25") == 0 || icmp(term, "emacs") == 0;
}

// One byte of the standard input, read unbuffered: the shell takes only its
// own line, so a command that reads the standard input gets the bytes after
// it (a buffered read would swallow them). EOF at the end or on an error.
static int stdin_byte() {
  unsigned char c;
  for (;;) {
    ssize_t n = read(0, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return EOF;
  }
}

// One line from a standard input that is no terminal. A line that does not
// fit the buffer is skipped whole and reported, so no cut command runs.
static char *plain_readline(char *buf, int size) {
  lx_g.eof = false;
  int n = 0, c = EOF;
  while (n < size - 1 && (c = stdin_byte()) != EOF) {
    buf[n++] = (char)c;
    if (c == '\n') break;
  }
  buf[n] = 0;
  if (n == 0 && c == EOF) {
    lx_g.eof = true;
    return nullptr;
  }
  if (n > 0 && buf[n - 1] != '\n' && c != EOF) {
    c = stdin_byte();  // a line that fits exactly ends right here
    if (c == '\r') {
      c = stdin_byte();
      if (c == EOF) c = '\n';
      else if (c != '\n') c = 'x';
    }
    if (c != '\n' && c != EOF) {
      while (c != '\n' && c != EOF) c = stdin_byte();
      PL_LOG(LOG_LV_ERR, "mish", "line longer than %d bytes skipped\n", size - 1);
      fprintf(stderr, "error: line longer than %d bytes skipped\n", size - 1);
      buf[0] = 0;
      return buf;
    }
  }
  while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
  return buf;
}

char *linedit_readline_internal(const char *prompt, char *buf, int size, int keep) {
  if (!buf || size < 2) return nullptr;
  if (!lx_tty(0) || dumb_terminal()) return plain_readline(buf, size);
  return linedit_edit(buf, size, prompt, keep, 0);
}

char *linedit_readline(const char *prompt, char *buf, int size) {
  return linedit_readline_internal(prompt, buf, size, 0);
}

char *linedit_readline2(const char *prompt, char *buf, int size) {
  return linedit_readline_internal(prompt, buf, size, 1);
}
