// Replacement of texts and characters. A text replacement measures first (count, then the exact length) and
// copies once, so the result needs one allocation or one bound check.
#include "libpal/string/str_line_replace.h"

#include <cstdint>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

// Copies text into out with the first count occurrences of from replaced; out has room for the result.
static void relace_copy(const char *text, const char *from, size_t flen, const char *to, size_t tlen, size_t count,
                        char *out) {
  const char *p = text;
  for (size_t i = 0; i < count; i++) {
    const char *q = strstr(p, from);
    memcpy(out, p, (size_t)(q - p));
    out += q - p;
    memcpy(out, to, tlen);
    out += tlen;
    p = q + flen;
  }
  memcpy(out, p, strlen(p) + 1);
}

char *str_relace_imp(const char *text, const char *from, const char *to, size_t max_count, char *out, size_t size) {
  PL_ASSERT_RET(text != NULL && from != NULL && to != NULL, NULL);
  size_t flen = strlen(from), tlen = strlen(to), count = 0;
  if (flen != 0)
    for (const char *p = strstr(text, from); p != NULL && (max_count == 0 || count < max_count);
         p = strstr(p + flen, from))
      count++;
  size_t need = strlen(text) - count * flen + count * tlen;
  if (out == NULL) {
    out = static_cast<char *>(os_malloc(need + 1));
    if (out == NULL) return NULL;
    relace_copy(text, from, flen, to, tlen, count, out);
    return out;
  }
  if (need + 1 > size) return NULL;
  // The result may be written over its own source: build it aside then.
  auto o = reinterpret_cast<uintptr_t>(out), t = reinterpret_cast<uintptr_t>(text);
  if (o < t + strlen(text) + 1 && t < o + need + 1) {
    os_unique_ptr<char> tmp(static_cast<char *>(os_malloc(need + 1)));
    if (tmp == NULL) return NULL;
    relace_copy(text, from, flen, to, tlen, count, tmp.get());
    memcpy(out, tmp.get(), need + 1);
    return out;
  }
  relace_copy(text, from, flen, to, tlen, count, out);
  return out;
}

char *str_relace(const char *text, const char *from, const char *to) {
  return str_relace_imp(text, from, to, 0, NULL, 0);
}

char *str_relace_buf(const char *text, const char *from, const char *to, char *buf, size_t size) {
  PL_ASSERT_RET(buf != NULL, NULL);
  return str_relace_imp(text, from, to, 0, buf, size);
}

char *str_replace_chr_n(char *text, size_t max_count, int from, int to) {
  if (text == NULL || (char)from == 0) return text;
  size_t n = 0;
  for (char *p = strchr(text, from); p != NULL && (max_count == 0 || n < max_count); p = strchr(p + 1, from), n++)
    *p = (char)to;
  return text;
}

char *str_replace_chr(char *text, int from, int to) { return str_replace_chr_n(text, 0, from, to); }

char *str_set_last_chr(char *text, int ch) {
  if (text != NULL && text[0] != 0) text[strlen(text) - 1] = (char)ch;
  return text;
}

wchar_t *str_wreplace_chr(wchar_t *text, wchar_t from, wchar_t to) {
  if (text == NULL || from == 0) return text;
  for (wchar_t *p = text; *p != 0; p++)
    if (*p == from) *p = to;
  return text;
}
