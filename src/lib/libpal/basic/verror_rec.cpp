// The error record: a failing function leaves its place, its code and a
// formatted message (cut at 4095 bytes) for the caller.
#include <cstdio>
#include <cstring>

#include "libpal/basic/verror.h"
#include "libpal/string/str_bound.h"

// Fills a caller-owned record with a failure's place, code and text, and reads it back. Both
// setters share one formatter, which empties the text first, so a null fmt leaves verror_set's
// text empty and the reader falls back to the code's table message. File and function names are
// kept as pointers, in copies too, so those strings must outlive every record that holds them.
static void rec_vformat(verror_t *rec, const char *file, int line, const char *func, int code, const char *fmt,
                        va_list ap) {
  rec->file = file;
  rec->line = line;
  rec->func = func;
  rec->code = code;
  rec->text[0] = 0;
  if (fmt != nullptr) vsnprintf(rec->text, sizeof rec->text, fmt, ap);
}

void verror_set(verror_t *rec, const char *file, int line, const char *func, int code, const char *fmt, ...) {
  if (rec == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  rec_vformat(rec, file, line, func, code, fmt, ap);
  va_end(ap);
}

void verror_set2(verror_t *rec, const char *file, int line, const char *func, int code, const char *extra,
                 const char *fmt, ...) {
  if (rec == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  rec_vformat(rec, file, line, func, code, fmt, ap);
  va_end(ap);
  size_t n = strlen(rec->text);
  // Testing n == 0 first keeps text[n - 1] from reading before the array. A message already ending
  // in a space gets no second one.
  if (n == 0 || rec->text[n - 1] != ' ') str_safecat2(rec->text, sizeof rec->text, " ");
  if (extra != nullptr) str_safecat2(rec->text, sizeof rec->text, extra);
}

const char *verror_msg(const verror_t *rec) {
  if (rec == nullptr) return "";
  return rec->text[0] ? rec->text : verr2str(rec->code);
}

void verror_copy(verror_t *dst, const verror_t *src) {
  if (dst == nullptr || src == nullptr || dst == src) return;
  dst->file = src->file;
  dst->line = src->line;
  dst->func = src->func;
  dst->code = src->code;
  str_safecopy2(dst->text, sizeof dst->text, src->text);
}
