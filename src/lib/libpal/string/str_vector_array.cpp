// The string array (str_array_t) and the sort and de-duplication that it
// shares with the string vector; the flags choose the comparator.
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_vector.h"
#include "libpal/string/str_vector_impl.h"
#include "libpal/utils/cmp.h"
#include "libpal/utils/sort.h"

namespace qx_strvec {

// Sorts and de-duplicates pointer arrays for both containers, and implements the older one,
// str_array_t. Flags pick the comparator, and a missing one makes the sort fail with -1 before the
// items are touched; unique sorts first, so its own lookup repeats one that has just succeeded.
// The string array allocates one slot beyond its capacity, which lets each push end the items with
// NULL even when full. Splitting cuts a private copy and pushes owned pieces.
int sort(char **items, uint32_t count, uint32_t flags) {
  cmp_proc_t cmp = cmp_array_get_proc(flags, nullptr, 0);  // logs a mode without a kind bit
  if (cmp == nullptr) return -1;
  return pl_qsort(items, count, sizeof(char *), cmp);
}

int unique(char **items, uint32_t count, uint32_t flags) {
  // pl_unique compares neighbours, so equal entries must first be brought together.
  if (sort(items, count, flags) < 0) return -1;
  size_t kept = pl_unique(items, count, sizeof(char *), cmp_array_get_proc(flags, nullptr, 0));
  if (flags & STR_VEC_OWN)  // the dropped duplicates lie behind the kept entries
    for (size_t i = kept; i < count; i++) os_free(items[i]);
  return static_cast<int>(kept);
}

}  // namespace qx_strvec

str_array_t *str_array_new(uint32_t capacity, uint32_t flags) {
  auto *a = static_cast<str_array_t *>(os_malloc0(sizeof(str_array_t)));
  if (a == nullptr) return nullptr;
  a->items = static_cast<char **>(os_calloc(static_cast<size_t>(capacity) + 1, sizeof(char *)));
  if (a->items == nullptr) {
    os_free(a);
    return nullptr;
  }
  a->capacity = capacity;
  a->flags = (flags & 0xf) ? flags : flags | STR_VEC_REF;
  return a;
}

int str_array_push(str_array_t *a, const char *text) {
  PL_ASSERT_RET_TAG("pal", a != nullptr, "a!=NULL", -1);
  PL_ASSERT_RET_TAG("pal", text != nullptr, "str!=NULL", -1);
  if (a->count == a->capacity) {
    // x4 while small, x2 from 64001 slots on; an empty array starts at 16.
    uint64_t cap = a->capacity == 0 ? 16 : a->capacity < 64001 ? a->capacity * 4ull : a->capacity * 2ull;
    // The 64-bit product is checked before the cast back to uint32_t, so the capacity cannot wrap.
    if (cap >= UINT32_MAX) return -1;
    void *p = os_realloc(a->items, sizeof(char *) * (cap + 1));
    if (p == nullptr) return -1;
    a->items = static_cast<char **>(p);
    // Growing 16 to 64 turns 17 slots into 65: the 48 new ones start at slot 17.
    memset(a->items + a->capacity + 1, 0, sizeof(char *) * (cap - a->capacity));
    a->capacity = static_cast<uint32_t>(cap);
  }
  char *entry = const_cast<char *>(text);
  if ((a->flags & STR_VEC_OWN) && (entry = os_strdup(text)) == nullptr) return -1;
  a->items[a->count++] = entry;
  a->items[a->count] = nullptr;
  return 0;
}

void str_array_truncate(str_array_t *a, uint32_t start) {
  if (a == nullptr || start >= a->count) return;
  for (uint32_t i = start; i < a->count; i++) {
    if (a->flags & STR_VEC_OWN) os_free(a->items[i]);
    a->items[i] = nullptr;
  }
  a->count = start;
}

void str_array_free(str_array_t *a) {
  if (a == nullptr) return;
  str_array_truncate(a, 0);
  os_free(a->items);
  os_free(a);
}

int str_array_sort(str_array_t *a) {
  if (a == nullptr) return -1;
  // The flags pass unchanged, unlike in the string vector, so an array with 0x4 as its kind is put
  // in address order.
  return qx_strvec::sort(a->items, a->count, a->flags);
}

int str_array_unique(str_array_t *a) {
  if (a == nullptr) return -1;
  int n = qx_strvec::unique(a->items, a->count, a->flags);
  if (n < 0) return -1;
  for (uint32_t i = static_cast<uint32_t>(n); i < a->count; i++) a->items[i] = nullptr;
  a->count = static_cast<uint32_t>(n);
  return 0;
}

str_array_t *str_array_split(const char *text, const char *seps) {
  if (text == nullptr) return nullptr;
  str_array_t *a = str_array_new(16, STR_VEC_OWN);
  os_unique_ptr<char> copy(os_strdup(text));  // the pieces are copied by the push
  if (a == nullptr || copy == nullptr) {
    // Either allocation may have failed; str_array_free accepts null.
    str_array_free(a);
    return nullptr;
  }
  char *cur = copy.get();
  while (cur != nullptr) {
    // strsep yields an empty piece between adjacent separators and nulls cur after the last piece:
    // "a,,b" split at commas gives three texts, and an empty text gives one. With no separators
    // the whole text is one piece.
    if (str_array_push(a, strsep(&cur, seps ? seps : "")) < 0) {
      str_array_free(a);
      return nullptr;
    }
  }
  return a;
}
