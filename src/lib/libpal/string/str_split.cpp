// Splitting texts at separator characters into a string vector: in place, on
// the vector's private copy, and the quote-aware split of command lines.
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_vector.h"

namespace {

// Drops the entries (freeing owned copies) but keeps the array and the copy.
void reset(str_vector_t *v) {
  if (v->flags & STR_VEC_OWN)
    for (uint32_t i = 0; i < v->count; i++) os_free(v->data[i]);
  if (v->data)
    for (uint32_t i = 0; i < v->count; i++) v->data[i] = nullptr;
  v->count = 0;
}

// Puts a copy of text into the vector's split copy, reusing its allocation
// when it is large enough; NULL when memory runs out (nothing changed then).
char *take_copy(str_vector_t *v, const char *text) {
  size_t n = strlen(text) + 1;
  if (n > UINT32_MAX) return nullptr;
  if (v->split_copy != nullptr && v->split_size >= n) {
    memmove(v->split_copy, text, n);  // text may be a field of the old copy
    return v->split_copy;
  }
  char *copy = static_cast<char *>(os_malloc(n));
  if (copy == nullptr) return nullptr;
  memcpy(copy, text, n);
  os_free(v->split_copy);
  v->split_copy = copy;
  v->split_size = static_cast<uint32_t>(n);
  return copy;
}

bool in_set(const char *set, char c) { return c != 0 && strchr(set, c) != nullptr; }

}  // namespace

int str_split_inplace_n(char *text, const char *seps, int max, str_vector_t *v) {
  PL_ASSERT_RET_TAG("pal", v != nullptr, "v!=NULL", -1);
  reset(v);
  int rc = 0;
  if (text == nullptr) {
    rc = -1;
  } else if (max == 1) {
    rc = str_vector_push_back(v, text);
  } else {
    if (seps == nullptr) seps = "";
    char *cur = text;
    while (cur != nullptr && rc == 0) {
      char *field = strsep(&cur, seps);
      rc = str_vector_push_back(v, field);
      if (rc == 0 && max >= 2 && v->count == static_cast<uint32_t>(max - 1) && cur != nullptr) {
        rc = str_vector_push_back(v, cur);  // the last field takes the rest
        break;
      }
    }
  }
  if (str_vector_set_null_tail(v) < 0) rc = -1;
  return rc;
}

int str_split_inplace(char *text, const char *seps, str_vector_t *v) { return str_split_inplace_n(text, seps, 0, v); }

int str_split_n(const char *text, const char *seps, int max, str_vector_t *v) {
  PL_ASSERT_RET_TAG("pal", v != nullptr, "v!=NULL", -1);
  if (text == nullptr) return -1;
  char *copy = take_copy(v, text);
  if (copy == nullptr) return -1;
  return str_split_inplace_n(copy, seps, max, v);
}

int str_split(const char *text, const char *seps, str_vector_t *v) { return str_split_n(text, seps, 0, v); }

int str_split_esape(const char *text, const char *seps, const char *quotes, str_vector_t *v) {
  PL_ASSERT_RET_TAG("pal", v != nullptr, "v!=NULL", -1);
  if (text == nullptr) return -1;
  if (seps == nullptr) seps = "";
  size_t nquotes = 0;
  if (quotes != nullptr && *quotes)
    for (const char *p = text; *p; p++) nquotes += in_set(quotes, *p);
  if (nquotes == 0) return str_split_n(text, seps, 0, v);
  if (nquotes % 2 != 0) {  // checked before anything changes: the old entries stay valid
    PL_LOG(LOG_LV_ERR, "pal", "syntax error\n");
    return -1;
  }
  char *copy = take_copy(v, text);
  if (copy == nullptr) return -1;
  reset(v);
  int rc = 0;
  bool quoted = false;
  char *start = copy;
  for (char *p = copy; *p && rc == 0; p++) {
    if (in_set(quotes, *p)) {
      quoted = !quoted;
    } else if (!quoted && in_set(seps, *p)) {
      *p = 0;
      rc = str_vector_push_back(v, start);
      start = p + 1;
    }
  }
  if (rc == 0 && *start) rc = str_vector_push_back(v, start);
  if (str_vector_set_null_tail(v) < 0) rc = -1;
  return rc;
}
