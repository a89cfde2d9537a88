// The string map: entry blocks (key and value together in one allocation),
// growth of the entry table, ordered insertion and binary search.
#include "libpal/string/str_map.h"

#include <algorithm>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

// Entry block layouts (pointers are stored unaligned, so they are read and written with memcpy):
//   keys copied:     key text, NUL, then the value pointer or (values copied) the value text and NUL
//   keys referenced: key pointer, then the value pointer or (values copied) the value text and NUL
namespace {

bool key_copied(const str_map_t *m) { return (m->flags & STR_MAP_KEY_COPY) != 0; }
bool val_copied(const str_map_t *m) { return (m->flags & STR_MAP_VAL_COPY) != 0; }
bool val_owned(const str_map_t *m) { return !val_copied(m) && (m->flags & STR_MAP_VAL_FREE) != 0; }

const char *entry_key(const str_map_t *m, const void *e) {
  if (key_copied(m)) return static_cast<const char *>(e);
  const char *k;
  memcpy(&k, e, sizeof k);
  return k;
}

// Where the value part of an entry starts.
char *value_slot(const str_map_t *m, void *e) {
  char *p = static_cast<char *>(e);
  return key_copied(m) ? p + strlen(p) + 1 : p + sizeof(char *);
}

void *entry_value(const str_map_t *m, void *e) {
  char *slot = value_slot(m, e);
  if (val_copied(m)) return slot;
  void *v;
  memcpy(&v, slot, sizeof v);
  return v;
}

void set_entry_value(const str_map_t *m, void *e, const void *value) {
  char *slot = value_slot(m, e);
  if (val_copied(m)) {
    const char *t = value ? static_cast<const char *>(value) : "";
    memmove(slot, t, strlen(t) + 1);  // t may be the old value itself
  } else {
    memcpy(slot, &value, sizeof value);
  }
}

// A new entry block; NULL when memory runs out.
void *entry_new(const str_map_t *m, const char *key, const void *value) {
  size_t kn = key_copied(m) ? strlen(key) + 1 : sizeof(char *);
  size_t vn = val_copied(m) ? strlen(value ? static_cast<const char *>(value) : "") + 1 : sizeof(void *);
  char *e = static_cast<char *>(os_malloc(kn + vn));
  if (e == nullptr) return nullptr;
  if (key_copied(m))
    memcpy(e, key, kn);
  else
    memcpy(e, &key, sizeof key);
  set_entry_value(m, e, value);
  return e;
}

void entry_free(const str_map_t *m, void *e) {
  if (val_owned(m)) os_free(entry_value(m, e));
  os_free(e);
}

// Room for one more entry; false when memory runs out (the table unchanged).
bool reserve_one(str_map_t *m) {
  if (m->count < m->capacity) return true;
  uint64_t cap = m->capacity == 0 ? 16 : m->capacity < 64001 ? uint64_t(m->capacity) * 4 : uint64_t(m->capacity) * 2;
  if (cap > UINT32_MAX) cap = UINT32_MAX;
  if (cap <= m->count) return false;
  void **t = static_cast<void **>(os_realloc(m->table, cap * sizeof(void *)));
  if (t == nullptr) return false;
  m->table = t;
  m->capacity = static_cast<uint32_t>(cap);
  return true;
}

// First index whose key is not below key (sorted maps).
uint32_t lower_bound(const str_map_t *m, const char *key) {
  void **b = m->table, **e = m->table + m->count;
  return static_cast<uint32_t>(
      std::lower_bound(b, e, key, [m](void *x, const char *k) { return strcmp(entry_key(m, x), k) < 0; }) - b);
}

// Index after the last key not above key (sorted maps): equal keys stay in insertion order.
uint32_t upper_bound(const str_map_t *m, const char *key) {
  void **b = m->table, **e = m->table + m->count;
  return static_cast<uint32_t>(
      std::upper_bound(b, e, key, [m](const char *k, void *x) { return strcmp(k, entry_key(m, x)) < 0; }) - b);
}

// Puts a new entry in place (at the end, or at its sorted position); 0 or -1.
int insert(str_map_t *m, const char *key, const void *value) {
  PL_ASSERT_RET_TAG("pal", reserve_one(m), "p", -1);
  void *e = entry_new(m, key, value);
  PL_ASSERT_RET_TAG("pal", e != nullptr, "p", -1);
  uint32_t at = (m->flags & STR_MAP_SORTED) ? upper_bound(m, key) : m->count;
  memmove(m->table + at + 1, m->table + at, (m->count - at) * sizeof(void *));
  m->table[at] = e;
  m->count++;
  return 0;
}

}  // namespace

void str_map_init(str_map_t *map, uint32_t flags) {
  if (map == nullptr) return;
  if ((flags & 0xf) == 0) flags |= STR_MAP_KEY_REF;
  *map = str_map_t{nullptr, 0, 0, flags};
}

str_map_t *str_map_new(uint32_t flags) {
  auto *m = static_cast<str_map_t *>(os_malloc(sizeof(str_map_t)));
  if (m != nullptr) str_map_init(m, flags);
  return m;
}

void str_map_clear(str_map_t *map) {
  if (map == nullptr) return;
  for (uint32_t i = 0; i < map->count; i++) entry_free(map, map->table[i]);
  map->count = 0;
}

void str_map_exit(str_map_t *map) {
  if (map == nullptr) return;
  str_map_clear(map);
  os_free(map->table);
  map->table = nullptr;
  map->capacity = 0;
}

void str_map_free(str_map_t *map) {
  if (map == nullptr) return;
  str_map_exit(map);
  os_free(map);
}

int str_map_add(str_map_t *map, const char *key, const void *value) {
  PL_ASSERT_RET(map != nullptr && key != nullptr, -1);
  return insert(map, key, value);
}

int str_map_set(str_map_t *map, const char *key, const void *value) {
  PL_ASSERT_RET(map != nullptr && key != nullptr, -1);
  int i = str_map_find(map, key);
  if (i < 0) return insert(map, key, value);
  void *e = map->table[i];
  if (!val_copied(map)) {
    void *old = entry_value(map, e);
    if (val_owned(map) && old != value) os_free(old);
    set_entry_value(map, e, value);
    return 0;
  }
  const char *nv = value ? static_cast<const char *>(value) : "";
  if (strlen(nv) <= strlen(static_cast<char *>(entry_value(map, e)))) {
    set_entry_value(map, e, nv);
    return 0;
  }
  // A longer value needs a new block; the key stays (copied again or the same pointer) and so does the place.
  void *ne = entry_new(map, entry_key(map, e), nv);
  PL_ASSERT_RET_TAG("pal", ne != nullptr, "nval", -1);
  map->table[i] = ne;
  os_free(e);
  return 0;
}

int str_map_find(const str_map_t *map, const char *key) {
  if (map == nullptr || key == nullptr) return -1;
  if (map->flags & STR_MAP_SORTED) {
    uint32_t i = lower_bound(map, key);
    return i < map->count && strcmp(entry_key(map, map->table[i]), key) == 0 ? static_cast<int>(i) : -1;
  }
  for (uint32_t i = 0; i < map->count; i++)
    if (strcmp(entry_key(map, map->table[i]), key) == 0) return static_cast<int>(i);
  return -1;
}

void *str_map_get(const str_map_t *map, const char *key) {
  int i = str_map_find(map, key);
  return i < 0 ? nullptr : entry_value(map, map->table[i]);
}

int str_map_del(str_map_t *map, const char *key) {
  int i = str_map_find(map, key);
  if (i < 0) return -1;
  entry_free(map, map->table[i]);
  memmove(map->table + i, map->table + i + 1, (map->count - i - 1) * sizeof(void *));
  map->count--;
  return 0;
}

void str_map_sort(str_map_t *map) {
  if (map == nullptr) return;
  map->flags |= STR_MAP_SORTED;
  std::stable_sort(map->table, map->table + map->count,
                   [map](void *a, void *b) { return strcmp(entry_key(map, a), entry_key(map, b)) < 0; });
}

const char *str_map_get_key(const str_map_t *map, int i) {
  if (map == nullptr || i < 0 || static_cast<uint32_t>(i) >= map->count) return nullptr;
  return entry_key(map, map->table[i]);
}

void *str_map_get_val(const str_map_t *map, int i) {
  if (map == nullptr || i < 0 || static_cast<uint32_t>(i) >= map->count) return nullptr;
  return entry_value(map, map->table[i]);
}
