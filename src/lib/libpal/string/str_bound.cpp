// Bounded copy, append and format into fixed-size buffers, with the overflow report (need, size, head of the text)
// and the argument checks of the family.
#include "libpal/string/str_bound.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "liblog/log2.h"

// A failed argument check names the condition and ends the process through the crash path.
[[noreturn]] static void bound_assert_fail(const char *file, int line, const char *func, const char *cond) {
  log2_printf(NULL, LOG_LV_ERR, "pal", file, line, func, "expr[%s]: %s\n", "_Expr_val", cond);
  pl_crash();
}
#define BOUND_FAIL(text) bound_assert_fail(__FILE__, __LINE__, __func__, text)
#define BOUND_CHECK_DEST(dest, size) \
  do {                               \
    if ((dest) == NULL || (size) == 0) BOUND_FAIL("(dest) != NULL && (size) > 0"); \
  } while (0)
#define BOUND_CHECK_SRC(dest, src) \
  do {                             \
    if ((src) == NULL) {           \
      (dest)[0] = 0;               \
      BOUND_FAIL("(src) != NULL"); \
    }                              \
  } while (0)

char *str_get_head(const char *text, char *out) {
  size_t n = 0;
  for (size_t i = 0; text != NULL && i < STR_HEAD_SIZE - 1 && text[i] != 0; i++)
    if (text[i] != '\r' && text[i] != '\n') out[n++] = text[i];
  out[n] = 0;
  return out;
}

// A strict overflow is the caller's bug: say what was needed and where it came from. The program goes on.
static void report_need(const char *file, int line, const char *func, size_t need, size_t size, const char *src) {
  char head[STR_HEAD_SIZE];
  log2_printf(NULL, LOG_LV_ERR, "pal", file, line, func, "need_size=%zu buf_size=%zu head=[%s]\n", need, size,
              str_get_head(src, head));
  pl_dump_stack();
}

// Copy and append scan the source with strnlen bounded by the room left, so a source longer than the buffer is
// never read past the bound (its full length is measured only for the overflow message), then move the bytes
// with memmove, which also makes overlapping copies (a text shifted within its own buffer) safe.
// put_at puts src at dest + pos (0 for a copy, the old text's end for an append): all of it, or (not strict) what
// fits; a strict overflow reports the need on behalf of func and empties the whole destination.
static int put_at(char *dest, size_t size, size_t pos, const char *src, int strict, const char *func) {
  size_t room = size - pos;
  size_t n = strnlen(src, room);
  if (n < room) {
    memmove(dest + pos, src, n + 1);
    return 0;
  }
  if (!strict) {
    memmove(dest + pos, src, room - 1);
    dest[size - 1] = 0;
    return 0;
  }
  report_need(__FILE__, __LINE__, func, pos + room + strlen(src + room) + 1, size, src);
  dest[0] = 0;
  errno = ERANGE;
  return ERANGE;
}

int str_safecopy_imp(char *dest, size_t size, const char *src, int strict) {
  if (dest == src) return 0;
  BOUND_CHECK_DEST(dest, size);
  BOUND_CHECK_SRC(dest, src);
  return put_at(dest, size, 0, src, strict, __func__);
}

int str_safecopy(char *dest, size_t size, const char *src) { return str_safecopy_imp(dest, size, src, 1); }

int str_safecopy2(char *dest, size_t size, const char *src) { return str_safecopy_imp(dest, size, src, 0); }

int str_safecopy_len(char *dest, const char *src, size_t size) {
  if (dest == src) return dest == NULL ? 0 : (int)strlen(dest);
  BOUND_CHECK_DEST(dest, size);
  BOUND_CHECK_SRC(dest, src);
  size_t n = strnlen(src, size);
  if (n == size) n = size - 1;
  memmove(dest, src, n);
  dest[n] = 0;
  return (int)n;
}

int str_safecat_imp(char *dest, size_t size, const char *src, int strict) {
  BOUND_CHECK_DEST(dest, size);
  BOUND_CHECK_SRC(dest, src);
  size_t pos = strnlen(dest, size);
  if (pos == size) {
    dest[0] = 0;
    BOUND_FAIL("(\"String is not null terminated\" && 0)");
  }
  return put_at(dest, size, pos, src, strict, __func__);
}

int str_safecat(char *dest, size_t size, const char *src) { return str_safecat_imp(dest, size, src, 1); }

int str_safecat2(char *dest, size_t size, const char *src) { return str_safecat_imp(dest, size, src, 0); }

int str_safecat_chr(char *dest, size_t size, int ch) {
  const char one[2] = {(char)ch, 0};
  return str_safecat_imp(dest, size, one, 1);
}

int str_vsprintf_s_imp(char *buf, size_t size, const char *fmt, va_list args, int strict) {
  BOUND_CHECK_DEST(buf, size);
  int n = vsnprintf(buf, size, fmt, args);
  if (n < 0) {
    int e = errno;
    buf[0] = 0;
    PL_LOG(LOG_LV_ERR, "pal", "buf_size=%zu fmt=[%s] eno=[%d] [%s]\n", size, fmt, e, strerror(e));
    pl_dump_stack();
    return n;
  }
  if ((size_t)n < size) return n;
  if (!strict) return (int)(size - 1);  // vsnprintf already stored size-1 characters and the NUL
  buf[0] = 0;
  PL_LOG(LOG_LV_ERR, "pal", "need_size=%u buf_size=%zu fmt=[%s]\n", (unsigned)n + 1, size, fmt);
  pl_dump_stack();
  return n;
}

int str_vsprintf_s(char *buf, size_t size, const char *fmt, va_list args) {
  return str_vsprintf_s_imp(buf, size, fmt, args, 1);
}

int str_vsprintf_s2(char *buf, size_t size, const char *fmt, va_list args) {
  return str_vsprintf_s_imp(buf, size, fmt, args, 0);
}

// The variadic forms: the destination check, then the va_list form.
#define BOUND_VARIADIC(name, vform, strict)                    \
  int name(char *buf, size_t size, const char *fmt, ...) {     \
    BOUND_CHECK_DEST(buf, size);                               \
    va_list ap;                                                \
    va_start(ap, fmt);                                         \
    int n = vform(buf, size, fmt, ap, strict);                 \
    va_end(ap);                                                \
    return n;                                                  \
  }

BOUND_VARIADIC(str_sprintf_s, str_vsprintf_s_imp, 1)
BOUND_VARIADIC(str_sprintf_s2, str_vsprintf_s_imp, 0)

// The appended part is formatted in place after the old text; on any failure that part is already empty, so the
// destination holds exactly its old text.
int strcat_vprintf(char *dest, size_t size, const char *fmt, va_list args, int strict) {
  BOUND_CHECK_DEST(dest, size);
  size_t pos = strnlen(dest, size);
  if (pos >= size) return -1;
  size_t room = size - pos;
  int r = str_vsprintf_s_imp(dest + pos, room, fmt, args, strict);
  if (r >= 0 && (size_t)r < room) return (int)(pos + (size_t)r);
  return -1;
}

BOUND_VARIADIC(strcat_printf, strcat_vprintf, 1)
BOUND_VARIADIC(strcat_printf2, strcat_vprintf, 0)
