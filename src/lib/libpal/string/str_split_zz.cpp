// Double-NUL lists: texts stored one after another, each with its NUL, the
// list ended by an empty text. Splitting, measuring, copying and searching.
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_vector.h"

namespace {

constexpr int kDefaultLimit = 65536;

// Walks the items; stores up to max of them in items (when given). Returns
// the item count, or -1 (logged) when more than max items come before the end.
int walk(const char *list, const char **items, int max, bool bounded, size_t *size) {
  int count = 0;
  const char *p = list;
  while (*p) {
    if (bounded && count >= max) {
      PL_LOG(LOG_LV_ERR, "pal", "[%s] error: more '0' sep, max_sep=%d\n", list, max);
      pl_dump_stack();
      return -1;
    }
    if (items) items[count] = p;
    count++;
    p += strlen(p) + 1;
  }
  *size = static_cast<size_t>(p - list) + 1;
  return count;
}

}  // namespace

int str_split_zz(const char *list, const char **items, int max_items, int *size_out) {
  PL_ASSERT_TAG("pal", list != nullptr, "str!=NULL");
  size_t size = 0;
  int n = walk(list, items, max_items, items != nullptr, &size);
  if (n < 0) return -1;
  if (size_out) *size_out = static_cast<int>(size);
  return items ? n : 0;
}

char *str_zz_dup(const char *list, int max_items) {
  if (list == nullptr) return nullptr;
  size_t size = 0;
  if (walk(list, nullptr, max_items, max_items > 0, &size) < 0) return nullptr;
  return static_cast<char *>(os_memdup(list, size));
}

int str_zz_len(const char *list, int limit) {
  if (list == nullptr) return -1;
  if (limit <= 0) limit = kDefaultLimit;
  for (int i = 0; i + 1 < limit; i++)
    if (list[i] == 0 && list[i + 1] == 0) return i;
  return -1;
}

int str_zz_find(const char *list, const char *text) {
  if (list == nullptr || text == nullptr) return -1;
  int i = 0;
  for (const char *p = list; *p; p += strlen(p) + 1, i++)
    if (strcmp(p, text) == 0) return i;
  return -1;
}

int str_vector_load_zz(const char *list, int size, str_vector_t *v) {
  PL_ASSERT_RET_TAG("pal", v != nullptr, "v!=NULL", -1);
  if (v->flags & STR_VEC_OWN)
    for (uint32_t i = 0; i < v->count; i++) os_free(v->data[i]);
  v->count = 0;
  int rc = 0;
  if (list != nullptr) {
    size_t limit = size < 0 ? SIZE_MAX : static_cast<size_t>(size);
    size_t off = 0;
    while (off < limit && rc == 0) {
      size_t n = size < 0 ? strlen(list + off) : strnlen(list + off, limit - off);
      if (n == 0 || off + n >= limit) break;  // the empty item, or an item cut by the size
      rc = str_vector_push_back(v, list + off);
      off += n + 1;
    }
  }
  if (str_vector_set_null_tail(v) < 0) rc = -1;
  return rc;
}
