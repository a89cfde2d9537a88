// Console colours. A coloured text goes out in one formatted write so that
// lines of several threads never interleave inside the escape sequences.
#include "libpal/os/posix/pl_color.h"

#include <cstdarg>

#include "libpal/string/str_bound.h"

const char *os_color_2_ansi(int colour) {
  switch (colour) {
    case OS_COLOR_REVERSE_WHITE: return "\033[07;37m";
    case OS_COLOR_GREEN: return "\033[32m";
    case OS_COLOR_CYAN: return "\033[36m";
    case OS_COLOR_BOLD_YELLOW: return "\033[01;33m";
    case OS_COLOR_BOLD_RED: return "\033[01;31m";
    case OS_COLOR_BOLD_REVERSE_RED: return "\033[01;07;31m";
    default: return "\033[37m";
  }
}

int os_color_puts(FILE *stream, int colour, const char *text) {
  if (colour == OS_COLOR_NONE)
    fputs(text, stream);
  else
    fprintf(stream, "%s%s%s", os_color_2_ansi(colour), text, OS_COLOR_RESET);
  return 0;
}

int os_color_printf(FILE *stream, int colour, const char *fmt, ...) {
  char buf[8192];
  va_list ap;
  va_start(ap, fmt);
  int n = str_vsprintf_s2(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) buf[0] = 0;
  return os_color_puts(stream, colour, buf);
}
