// Editing and building texts: ASCII case, reversing, replacing inside quotes,
// a wanted last character, prefixes, re-joining fields and small allocations.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_tools.h"
#include "libpal/string/str_tools_ascii.h"
#include "libpal/string/str_tools_safe.h"

// Changes texts in place or builds new ones on the heap, working on bytes. The in-place editors
// return the pointer they were given, so calls can be nested and NULL passes through. The two
// functions that add to a caller's buffer take its full size, NUL included, and return a status
// code instead. The allocating functions leave their inputs alone and hand the caller a block to
// release, or NULL when memory runs out.
char *str_tolower(char *text) {
  if (text != nullptr)
    for (char *p = text; *p; p++) *p = static_cast<char>(qx_ascii::lower(static_cast<unsigned char>(*p)));
  return text;
}

char *str_toupper(char *text) {
  if (text != nullptr)
    for (char *p = text; *p; p++) *p = static_cast<char>(qx_ascii::upper(static_cast<unsigned char>(*p)));
  return text;
}

char *str_reverse(char *text) {
  if (text != nullptr) std::reverse(text, text + strlen(text));
  return text;
}

char *str_replace_chr_in_quotes(char *text, int quote, int from, int to) {
  if (text == nullptr) return nullptr;
  bool quoted = false;
  for (char *p = text; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    // The quote test comes first, so a quote byte is not replaced even when from equals it. With
    // quote ", from comma and to semicolon, a,"b,c",d becomes a,"b;c",d. An unclosed quote runs to
    // the end of the text.
    if (c == (quote & 0xff))
      quoted = !quoted;
    else if (quoted && c == (from & 0xff))
      *p = static_cast<char>(to);
  }
  return text;
}

int str_add_chr_not_exist_tail(char *buf, size_t size, int ch) {
  if (buf == nullptr) return -1;
  // strnlen returns size when the buffer holds no NUL. The checks below then refuse it, as len + 1
  // exceeds size.
  size_t len = strnlen(buf, size);
  char c = static_cast<char>(ch);
  if (len > 0 && len < size && buf[len - 1] == c) return 0;
  if (size < 2 || len + 1 > size) {
    PL_LOG(LOG_LV_ERR, "pal", "expr[%s]: assert failed\n", "len+1 <= slen || slen >= 2");
    pl_dump_stack();
    return -1;
  }
  // With size 4, "abc" and '/' become "ab/", while "ab" becomes "ab/" by growing. size is at least
  // 2 here, so len - 1 is a valid index.
  if (len == size - 1) {  // full: the last character gives way
    buf[len - 1] = c;
  } else {
    buf[len] = c;
    buf[len + 1] = 0;
  }
  return 0;
}

int str_insert_head(char *buf, size_t size, const char *prefix) {
  if (buf == nullptr || size == 0) return EINVAL;
  if (prefix == nullptr || *prefix == 0) return 0;
  size_t np = strlen(prefix), nt = strnlen(buf, size);
  // The sum counts the NUL. In 8 bytes, "abc" takes a prefix of 4 (4 + 3 + 1 = 8), but one of 5
  // needs 9 and fails.
  if (np + nt + 1 > size) {
    qx_strict::report_need(np + nt + 1, size, prefix);
    buf[0] = 0;
    errno = ERANGE;
    return ERANGE;
  }
  // The text moves first, together with its NUL, to open the gap that the prefix then fills. The
  // reverse order would overwrite the start of the text.
  memmove(buf + np, buf, nt + 1);
  memmove(buf, prefix, np);
  return 0;
}

char *str_rejoin(char *text, const char *seps) {
  if (text == nullptr || seps == nullptr || *seps == 0) return text;
  size_t size = strlen(text) + 1;
  char *copy = os_strdup(text);
  // text is emptied only once the copy exists, so a failed allocation leaves it unchanged.
  if (copy == nullptr) return text;
  text[0] = 0;
  char *cur = copy;
  while (cur != nullptr) {
    // strsep splits at a single byte out of seps and yields empty fields for adjacent separators,
    // whereas the whole of seps is appended after each field.
    char *field = strsep(&cur, seps);
    str_safecat2(text, size, field);
    str_safecat2(text, size, seps);
    if (strlen(text) + 1 >= size) break;  // the buffer is full
  }
  os_free(copy);
  return text;
}

// A NULL b gives a plain copy of a, but a NULL a gives NULL whatever b is.
char *str_cat_alloc(const char *a, const char *b) {
  if (a == nullptr) return nullptr;
  if (b == nullptr) return os_strdup(a);
  size_t na = strlen(a), nb = strlen(b);
  char *p = static_cast<char *>(os_malloc(na + nb + 1));
  if (p == nullptr) return nullptr;
  memcpy(p, a, na);
  memcpy(p + na, b, nb + 1);
  return p;
}

char *str_dup_add_chr(const char *text, int ch) {
  // A zero byte is refused because it would end the text instead of lengthening it.
  if (text == nullptr || (ch & 0xff) == 0) return nullptr;
  size_t n = strlen(text);
  char *p = static_cast<char *>(os_malloc(n + 2));
  if (p == nullptr) return nullptr;
  memcpy(p, text, n);
  p[n] = static_cast<char>(ch);
  p[n + 1] = 0;
  return p;
}

char *str_skip_utf8_bom(const char *text) {
  if (text != nullptr && strncmp(text, "\xEF\xBB\xBF", 3) == 0) return const_cast<char *>(text + 3);
  return const_cast<char *>(text);
}

char *str_skip_to_space(const char *text) {
  if (text == nullptr) return nullptr;
  // Without white space the result points at the closing NUL, so it is NULL only for a NULL text.
  return const_cast<char *>(text + strcspn(text, " \t\n\v\f\r"));
}

// Logs each differing position of the common part, then a length difference.
int str_cmp_show_dbg(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return 0;
  size_t i = 0;
  for (; a[i] && b[i]; i++)
    if (a[i] != b[i]) PL_LOG(LOG_LV_ERR, "pal", "off=%u %c=%c\n", static_cast<unsigned>(i), a[i], b[i]);
  if (a[i] || b[i])
    PL_LOG(LOG_LV_ERR, "pal", "len=%u len2=%u\n", static_cast<unsigned>(i + strlen(a + i)),
           static_cast<unsigned>(i + strlen(b + i)));
  return 0;
}
