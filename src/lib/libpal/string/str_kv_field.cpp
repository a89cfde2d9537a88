// Fields and tokens of separated texts, table-like lookups over lines of
// tokens, and substrings copied into buffers or new allocations.
#include <cstring>
#include <string_view>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_kv.h"
#include "libpal/string/str_tools.h"

namespace {

// Field n of text (fields end at any character of seps); false when there are fewer.
bool field_at(const char *text, const char *seps, int n, std::string_view *out) {
  if (text == nullptr || n < 0) return false;
  if (seps == nullptr) seps = "";
  const char *p = text;
  for (int i = 0;; i++) {
    size_t len = strcspn(p, seps);
    if (i == n) {
      *out = std::string_view(p, len);
      return true;
    }
    if (p[len] == 0) return false;
    p += len + 1;
  }
}

// Strict copy of a piece: false (out emptied) when it does not fit.
bool put(std::string_view s, char *out, size_t size) {
  if (out == nullptr || size == 0) return false;
  if (s.size() >= size) {
    out[0] = 0;
    return false;
  }
  memmove(out, s.data(), s.size());
  out[s.size()] = 0;
  return true;
}

// Token n of a line cut in place by strtok_r; NULL when there are fewer.
char *token_at(char *line, const char *delims, int n) {
  if (n < 0) return nullptr;
  char *save = nullptr;
  char *tok = strtok_r(line, delims, &save);
  for (int i = 0; tok != nullptr && i < n; i++) tok = strtok_r(nullptr, delims, &save);
  return tok;
}

// A trimmed copy of a token, as a new allocation.
char *dup_trimmed(char *tok) { return tok ? os_strdup(str_trim(tok)) : nullptr; }

// Calls fn(line) for each line (ended by CR or LF) of a private copy of text, until fn returns non-NULL.
template <class Fn>
char *each_line(const char *text, Fn fn) {
  if (text == nullptr) return nullptr;
  char *copy = os_strdup(text);
  if (copy == nullptr) return nullptr;
  char *result = nullptr;
  char *save = nullptr;
  for (char *line = strtok_r(copy, "\r\n", &save); line != nullptr && result == nullptr;
       line = strtok_r(nullptr, "\r\n", &save))
    result = fn(line);
  os_free(copy);
  return result;
}

}  // namespace

char *str_get_field_buf(const char *text, const char *seps, int n, char *out, size_t size) {
  std::string_view f;
  if (!field_at(text, seps, n, &f)) {
    if (out != nullptr && size > 0) out[0] = 0;
    return nullptr;
  }
  return put(f, out, size) ? out : nullptr;
}

int str_get_key_and_val(const char *text, const char *seps, char *key, size_t key_size, char *value,
                        size_t value_size) {
  std::string_view k, v;
  if (!field_at(text, seps, 0, &k) || !field_at(text, seps, 1, &v)) return -1;
  return put(k, key, key_size) && put(v, value, value_size) ? 0 : -1;
}

char *str_get_token_n(char *text, const char *delims, int n) {
  if (text == nullptr || delims == nullptr) return nullptr;
  return token_at(text, delims, n);
}

char *str_get_token_dup(const char *text, const char *delims, int n) {
  if (text == nullptr || delims == nullptr) return nullptr;
  char *copy = os_strdup(text);
  if (copy == nullptr) return nullptr;
  char *tok = token_at(copy, delims, n);
  char *result = tok ? os_strdup(tok) : nullptr;
  os_free(copy);
  return result;
}

char *str_table_lookup(const char *text, const char *delims, const char *key, int key_field, int value_field) {
  if (delims == nullptr || key == nullptr) return nullptr;
  bool seen = false;
  return each_line(text, [&](char *line) -> char * {
    if (seen) return nullptr;
    // The two tokens come from two copies of the line, since strtok_r cuts it.
    char *line2 = os_strdup(line);
    if (line2 == nullptr) return nullptr;
    char *result = nullptr;
    char *k = token_at(line, delims, key_field);
    if (k != nullptr && strcmp(k, key) == 0) {
      seen = true;  // only the first matching line counts
      result = dup_trimmed(token_at(line2, delims, value_field));
    }
    os_free(line2);
    return result;
  });
}

char *str_table_grep(const char *text, const char *pattern, const char *delims, int n) {
  if (pattern == nullptr || delims == nullptr) return nullptr;
  bool seen = false;
  return each_line(text, [&](char *line) -> char * {
    if (seen || strstr(line, pattern) == nullptr) return nullptr;
    seen = true;  // only the first matching line counts
    return dup_trimmed(token_at(line, delims, n));
  });
}

char *str_substr_buf(const char *text, size_t start, size_t length, char *out, size_t size) {
  PL_ASSERT_RET_TAG("pal", out != nullptr && size > 0, "buf!=NULL", nullptr);
  out[0] = 0;
  PL_ASSERT_RET_TAG("pal", text != nullptr, "srcstr != NULL", out);
  size_t len = strlen(text);
  if (length == 0 || start >= len) return out;
  size_t n = len - start < length ? len - start : length;
  if (n > size - 1) n = size - 1;
  memmove(out, text + start, n);
  out[n] = 0;
  return out;
}

char *str_substr(const char *text, size_t start, size_t length) {
  PL_ASSERT_RET_TAG("pal", text != nullptr, "srcstr != NULL", nullptr);
  size_t len = strlen(text);
  if (start >= len) return nullptr;
  size_t n = len - start < length ? len - start : length;
  return os_strndup(text + start, n);
}

char *str_get_sep_max_substr_buf(const char *text, int ch, char *out, size_t size) {
  PL_ASSERT_RET_TAG("pal", out != nullptr && size >= 2, "blen>=2", nullptr);
  out[0] = 0;
  if (text == nullptr) return out;
  str_safecopy2(out, size, text);
  char *cut = strrchr(out, ch);
  if (cut != nullptr && ch != 0) *cut = 0;
  return out;
}
