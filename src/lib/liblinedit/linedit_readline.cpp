// The readline entries: the line editor on a terminal, and a plain line read
// when the standard input is no terminal or TERM names one it cannot drive.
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

// One line from a standard input that is no terminal. A line that does not
// fit the buffer is skipped whole and reported, so no cut command runs.
static char *plain_readline(char *buf, int size) {
  lx_g.eof = false;
  if (!fgets(buf, size, stdin)) {
    lx_g.eof = true;
    return nullptr;
  }
  size_t n = strlen(buf);
  if (n > 0 && buf[n - 1] != '\n') {
    int c = getc(stdin);  // a line that fits exactly ends right here
    if (c == '\r') {
      c = getc(stdin);
      if (c == EOF) c = '\n';
      else if (c != '\n') c = 'x';
    }
    if (c != '\n' && c != EOF) {
      while (c != '\n' && c != EOF) c = getc(stdin);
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
