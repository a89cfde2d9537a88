// Backslash escape sequences: hexadecimal, octal and the letter escapes,
// decoded one at a time or over a whole text.
#include "applets/libbb/bb_str.h"

char bb_process_escape_sequence(const char **ptr) {
  static const char kLetters[] = "abefnrtv\\";
  static const char kBytes[] = "\a\b\x1b\f\n\r\t\v\\";
  const char *p = *ptr;
  unsigned value = 0;
  if (*p == 'x') {
    int digits = 0;
    for (const char *q = p + 1; digits < 2; q++, digits++) {
      unsigned char c = (unsigned char)*q;
      int d = c >= '0' && c <= '9' ? c - '0' : ((c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1);
      if (d < 0) break;
      value = value * 16 + (unsigned)d;
    }
    if (digits == 0) return '\\';  // "\x" alone: the backslash, p stays on the x
    *ptr = p + 1 + digits;
    return (char)value;
  }
  if (*p >= '0' && *p <= '7') {
    int digits = 0;
    while (digits < 3 && *p >= '0' && *p <= '7' && value * 8 + (unsigned)(*p - '0') <= 255) {
      value = value * 8 + (unsigned)(*p++ - '0');
      digits++;
    }
    *ptr = p;
    return (char)value;
  }
  for (int i = 0; kLetters[i]; i++)
    if (*p == kLetters[i]) {
      *ptr = p + 1;
      return kBytes[i];
    }
  return '\\';  // no escape: the backslash itself, p stays on the character
}

char *bb_unescape_in_place(char *dst, const char *src) {
  char *out = dst;
  while (*src) {
    if (*src == '\\') {
      src++;
      *out++ = bb_process_escape_sequence(&src);
    } else {
      *out++ = *src++;
    }
  }
  *out = '\0';
  return dst;
}
