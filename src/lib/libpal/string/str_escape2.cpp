// Decoding of backslash escapes: source-code style texts (C escapes, octal,
// hexadecimal) and the smaller escape reader of the shell's echo.
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_buf.h"
#include "libpal/string/str_escape.h"
#include "libpal/string/str_hex.h"

namespace {

bool is_octal(char c) { return c >= '0' && c <= '7'; }

int hex_value(char c) { return str_hex_val(c); }

// Returns -1 for anything that is not a one-letter escape, which lets the caller go on to the
// octal and hexadecimal forms.
int simple_escape(char c) {
  switch (c) {
    case '"': case '\'': case '?': case '\\': return c;
    case 'a': return '\a';
    case 'b': return '\b';
    case 'e': return 0x1b;
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default: return -1;
  }
}

}  // namespace

int str_unescape_get_chr(const char **cursor) {
  PL_ASSERT_RET(cursor != NULL && *cursor != NULL, -1);
  const char *p = *cursor;
  if (*p == 0) return -1;
  // A backslash right before the NUL counts as an ordinary character; reading it as an escape
  // would move the cursor beyond the end of the text.
  if (*p != '\\' || p[1] == 0) {
    *cursor = p + 1;
    // Unsigned, so that byte 0xFF gives 255 and cannot be taken for the -1 that marks the end.
    return (unsigned char)*p;
  }
  p++;
  int value = simple_escape(*p);
  if (value >= 0) {
    *cursor = p + 1;
    return value;
  }
  if (is_octal(*p)) {
    unsigned v = 0;
    // Stops after three digits, so \1234 gives 83 and leaves the 4 for the next call. The mask
    // below turns \777, which is 511, into 255.
    for (int i = 0; i < 3 && is_octal(*p); i++) v = v * 8 + (unsigned)(*p++ - '0');
    *cursor = p;
    return (int)(v & 0xff);
  }
  if (*p == 'x' || *p == 'u' || *p == 'U') {
    unsigned v = 0;  // unsigned: a long run of digits wraps instead of overflowing
    // There is no limit on the digits, so a hex letter that follows is swallowed too: \x414 gives
    // 0x414, cut to 0x14. The NUL is no digit and ends the loop.
    for (p++; hex_value(*p) >= 0; p++) v = v * 16 + (unsigned)hex_value(*p);
    *cursor = p;
    return (int)(v & 0xff);
  }
  unsigned char c = (unsigned char)*p;
  if (c >= 0x21 && c <= 0x7e)
    PL_LOG(LOG_LV_ERR, "pal", "unknown escape sequence: '\\%c'\n", c);
  else
    PL_LOG(LOG_LV_ERR, "pal", "unknown escape sequence: '\\x%x'", c);
  pl_dump_stack();
  *cursor = p + 1;
  return c;
}

int str_unescape_cstr_buf(const char *text, char *buf, size_t size, int *len_out) {
  PL_ASSERT_RET(buf != NULL && size > 0, -1);
  size_t n = 0;
  int c;
  const char *p = text;
  // Only a negative value ends the loop, since \0 decodes to a valid 0.
  while (p != nullptr && (c = str_unescape_get_chr(&p)) >= 0) {
    // One byte stays reserved for the NUL, so a buffer of size 3 takes two decoded bytes.
    if (n + 1 >= size) {
      PL_LOG(LOG_LV_ERR, "pal", "blen=%d error: too small", (int)size);
      pl_dump_stack();
      buf[0] = 0;
      if (len_out) *len_out = 1;
      return -1;
    }
    buf[n++] = (char)c;
  }
  buf[n] = 0;
  if (len_out) *len_out = (int)n + 1;
  return 0;
}

char *str_unescape_cstr(const char *text, int *len_out) {
  if (len_out) *len_out = 1;
  str_buf_t *b = str_buf_new();
  if (b == nullptr) return nullptr;
  int c;
  const char *p = text;
  while (p != nullptr && (c = str_unescape_get_chr(&p)) >= 0) {
    if (str_buf_add_chr(b, c) != 0) {
      str_buf_free(b);
      return nullptr;
    }
  }
  // The length is the only way for a caller to tell decoded NUL bytes from the end of the text.
  if (len_out) *len_out = (int)b->length + 1;
  return str_buf_detach(b);
}

int str_unescape_cstr_inplace(char *text, int *len_out) {
  if (len_out) *len_out = 1;
  if (text == nullptr) return 0;
  size_t size = strlen(text) + 1;
  char *work = static_cast<char *>(os_malloc(size));
  if (work == nullptr) return -1;
  int len = 1;
  str_unescape_cstr_buf(text, work, size, &len);  // decoding never lengthens a text
  // Copies by length, NUL included, because a string copy would stop at the first decoded NUL.
  memcpy(text, work, (size_t)len);
  os_free(work);
  if (len_out) *len_out = len;
  return 0;
}

char *str_unescape_cstr_unquote(const char *text) {
  int len = 1;
  char *s = str_unescape_cstr(text, &len);
  // When decoding fails len is still 1, so n is 0 and does not wrap.
  size_t n = (size_t)len - 1;
  // Quotes are looked for after decoding, so a pair written as \" is removed as well. A lone quote
  // has n = 1 and stays.
  if (s != nullptr && n >= 2 && s[0] == '"' && s[n - 1] == '"') {
    memmove(s, s + 1, n - 2);
    s[n - 2] = 0;
  }
  return s;
}

int str_process_escape_sequence(const char **cursor) {
  PL_ASSERT_RET(cursor != NULL && *cursor != NULL, '\\');
  const char *p = *cursor;
  if (is_octal(*p)) {
    unsigned v = 0;
    const char *q = p;
    for (int i = 0; i < 3 && is_octal(*q); i++) v = v * 8 + (unsigned)(*q++ - '0');
    if (v > 255) {  // three digits above 255: the first two make the value
      // For the digits 400 the value is 256, so 4 and 0 give 32 and the last 0 is left to be read
      // as plain text.
      v = (unsigned)(p[0] - '0') * 8 + (unsigned)(p[1] - '0');
      q = p + 2;
    }
    *cursor = q;
    return (int)v;
  }
  // The two arrays run in parallel: the index of a letter in kFrom selects its value in kTo.
  static constexpr char kFrom[] = "abfnrtv\\";
  static constexpr char kTo[] = "\a\b\f\n\r\t\v\\";
  // strchr also finds the terminating NUL of kFrom, so without this test the end of the text would
  // match and the cursor would pass it.
  if (*p != 0)
    if (const char *hit = strchr(kFrom, *p)) {
      *cursor = p + 1;
      return kTo[hit - kFrom];
    }
  return '\\';
}
