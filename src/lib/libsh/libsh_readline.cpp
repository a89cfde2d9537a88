// Reading one command line for the interactive session through the line
// editor, which reads plain lines when the input is no terminal.
#include <cstring>

#include "liblinedit/linedit.h"
#include "libsh/libsh_cmd.h"
#include "libsh/libsh_loop.h"

int libsh_readline(const char *prompt, char *buf, int size) {
  if (buf == nullptr || size < 2) return -1;
  buf[0] = 0;
  if (!libsh_is_started()) libsh_init(nullptr);
  if (linedit_readline(prompt, buf, size) == nullptr) {
    buf[0] = 0;
    return linedit_input_ended() ? -1 : 0;  // abandoned lines (Ctrl-D, Ctrl-G) are empty
  }
  return (int)strlen(buf);
}
