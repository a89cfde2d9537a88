// The error record: a failing function leaves its place, its code and a
// formatted message (cut at 4095 bytes) for the caller.
#include <cstdio>
#include <cstring>

#include "libpal/basic/verror.h"

static void rec_vformat(verror_t *rec, const char *file, int line, const char *func, int code, const char *fmt,
                        va_list ap) {
  rec->file = file;
  rec->line = line;
  rec->func = func;
  rec->code = code;
  rec->text[0] = 0;
  if (fmt != nullptr) vsnprintf(rec->text, sizeof rec->text, fmt, ap);
}

// Appends what fits of src to the record's text.
static void rec_append(verror_t *rec, const char *src) {
  size_t n = strlen(rec->text);
  size_t room = sizeof rec->text - 1 - n;
  size_t k = strlen(src);
  if (k > room) k = room;
  memcpy(rec->text + n, src, k);
  rec->text[n + k] = 0;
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
  if (n == 0 || rec->text[n - 1] != ' ') rec_append(rec, " ");
  if (extra != nullptr) rec_append(rec, extra);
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
  size_t n = strnlen(src->text, sizeof dst->text - 1);
  memcpy(dst->text, src->text, n);
  dst->text[n] = 0;
}
