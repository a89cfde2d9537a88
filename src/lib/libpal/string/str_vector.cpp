// The string vector: a growable array of text pointers, kept NULL-ended after
// splits, that owns copies or holds the caller's pointers as its flags say.
#include "libpal/string/str_vector.h"

#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_tools_ascii.h"
#include "libpal/string/str_vector_impl.h"

namespace {

// Keeps a growable array of text pointers that either owns heap copies or borrows the caller's.
// Pushing goes through grow for room and through str_vector_find when repeats are refused; find
// and remove share one equality test, which the case flag switches. Sorting and de-duplication
// hand the array to qx_strvec with a flag that selects text order. Clear drops the entries, exit
// also the array, and free also a record that str_vector_new allocated.
constexpr uint32_t kKindBits = 0xf;
constexpr uint32_t kFirstCapacity = 16;

bool owns(const str_vector_t *v) { return (v->flags & STR_VEC_OWN) != 0; }

bool same(const str_vector_t *v, const char *a, const char *b) {
  return (v->flags & STR_VEC_ICASE) ? qx_ascii::icmp(a, b) == 0 : strcmp(a, b) == 0;
}

// Makes room for one more slot beyond count (doubling, 16 at first).
int grow(str_vector_t *v) {
  if (v->count < v->capacity) return 0;
  uint32_t cap = v->capacity ? v->capacity * 2 : kFirstCapacity;
  // Doubling 2147483648 wraps to 0 in 32 bits; this test turns that into a failure before anything
  // is reallocated.
  if (cap <= v->capacity) return -1;
  void *p = os_realloc(v->data, sizeof(char *) * static_cast<size_t>(cap));
  if (p == nullptr) return -1;
  v->data = static_cast<char **>(p);
  memset(v->data + v->capacity, 0, sizeof(char *) * (cap - v->capacity));
  v->capacity = cap;
  return 0;
}

void free_owned(str_vector_t *v, uint32_t from) {
  if (owns(v))
    for (uint32_t i = from; i < v->count; i++) os_free(v->data[i]);
}

}  // namespace

void str_vector_init(str_vector_t *v, uint32_t flags) {
  PL_ASSERT_TAG("pal", v != nullptr, "v!=NULL");
  memset(v, 0, sizeof *v);
  // Flags without a kind get the borrowing one: 0x10 alone is stored as 0x14.
  if ((flags & kKindBits) == 0) flags |= STR_VEC_REF;
  v->flags = flags;
}

str_vector_t *str_vector_new(uint32_t flags) {
  auto *v = static_cast<str_vector_t *>(os_malloc(sizeof(str_vector_t)));
  if (v == nullptr) return nullptr;
  str_vector_init(v, flags);
  // Set after the init, whose memset would zero it; str_vector_free reads it to decide on freeing
  // the record.
  v->heap = 1;
  return v;
}

void str_vector_clear(str_vector_t *v) {
  if (v == nullptr) return;
  free_owned(v, 0);
  v->count = 0;
  if (v->data) v->data[0] = nullptr;
  os_free(v->split_copy);
  v->split_copy = nullptr;
  v->split_size = 0;
}

// Flags and heap survive, so a later push starts again at 16 slots.
void str_vector_exit(str_vector_t *v) {
  if (v == nullptr) return;
  str_vector_clear(v);
  os_free(v->data);
  v->data = nullptr;
  v->capacity = 0;
}

void str_vector_free(str_vector_t *v) {
  if (v == nullptr) return;
  str_vector_exit(v);
  if (v->heap) os_free(v);
}

int str_vector_push_back(str_vector_t *v, const char *text) {
  PL_ASSERT_RET_TAG("pal", v != nullptr, "v!=NULL", -1);
  PL_ASSERT_RET_TAG("pal", text != nullptr, "str!=NULL", -1);
  if (*text == 0 && (v->flags & STR_VEC_NO_EMPTY)) return 0;
  if (grow(v) < 0) return -1;
  // Runs after grow, so a refused repeat may still have enlarged the array; it counts as success.
  if ((v->flags & STR_VEC_UNIQUE) && str_vector_find(v, text) >= 0) return 0;
  char *entry = const_cast<char *>(text);
  if (owns(v) && (entry = os_strdup(text)) == nullptr) return -1;
  v->data[v->count++] = entry;
  // The 16th text in 16 slots leaves no room for the NULL; str_vector_set_null_tail then grows the
  // array to 32.
  if (v->count < v->capacity) v->data[v->count] = nullptr;
  return 0;
}

int str_vector_find(const str_vector_t *v, const char *text) {
  if (v == nullptr || text == nullptr) return -1;
  for (uint32_t i = 0; i < v->count; i++)
    if (v->data[i] != nullptr && same(v, v->data[i], text)) return static_cast<int>(i);
  return -1;
}

// Drops every match and packs the rest in order: removing a from a, b, a, c leaves b, c and NULLs
// in slots 2 and 3. Returns -1 when nothing matched.
int str_vector_remove(str_vector_t *v, const char *text) {
  if (v == nullptr || text == nullptr) return -1;
  uint32_t w = 0;
  for (uint32_t r = 0; r < v->count; r++) {
    char *e = v->data[r];
    if (e != nullptr && same(v, e, text)) {
      if (owns(v)) os_free(e);
    } else {
      v->data[w++] = e;
    }
  }
  if (w == v->count) return -1;
  for (uint32_t i = w; i < v->count; i++) v->data[i] = nullptr;
  v->count = w;
  return 0;
}

// A vector holds texts whoever owns them, so it always sorts by text; the
// array's pointer order (flag 4 alone) would leave a split in address order.
static uint32_t text_order(uint32_t flags) { return flags | 0x2; }

int str_vector_sort(str_vector_t *v) {
  if (v == nullptr) return -1;
  return qx_strvec::sort(v->data, v->count, text_order(v->flags));
}

int str_vector_unique(str_vector_t *v) {
  if (v == nullptr) return -1;
  int n = qx_strvec::unique(v->data, v->count, text_order(v->flags));
  if (n < 0) return -1;
  // These slots still hold the dropped pointers, already freed when owned, so they are nulled.
  for (uint32_t i = static_cast<uint32_t>(n); i < v->count; i++) v->data[i] = nullptr;
  v->count = static_cast<uint32_t>(n);
  return 0;
}

int str_vector_set_null_tail(str_vector_t *v) {
  if (v == nullptr || grow(v) < 0) return -1;
  v->data[v->count] = nullptr;
  return 0;
}
