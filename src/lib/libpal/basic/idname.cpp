// Id/name vocabulary tables: lookups by id (direct index, linear scan or
// bisection), by name and by name pointer, renaming a row and sorting by id.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libpal/basic/verror.h"

// The text of a missing id. One buffer per thread keeps the lookups
// re-entrant; the text stays valid until that thread's next miss.
static const char *idname_unknown(int id) {
  static thread_local char buf[32];
  snprintf(buf, sizeof buf, "unkown(%d)", id);
  return buf;
}

static const idname_t *idname_direct(int id, const idname_t *table, int count) {
  if (table != nullptr && id >= 0 && id < count && table[id].id == id) return &table[id];
  return nullptr;
}

static const idname_t *idname_scan(int id, const idname_t *table, int count) {
  if (const idname_t *r = idname_direct(id, table, count)) return r;
  for (int i = 0; table != nullptr && i < count; i++)
    if (table[i].id == id) return &table[i];
  return nullptr;
}

const char *idname_get(int id, const idname_t *table, int count) {
  const idname_t *r = idname_scan(id, table, count);
  return r ? r->name : idname_unknown(id);
}

const char *idname_bget(int id, const idname_t *table, int count) {
  if (const idname_t *r = idname_direct(id, table, count)) return r->name;
  int lo = 0, hi = count - 1;
  while (table != nullptr && lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (table[mid].id == id) return table[mid].name;
    if (table[mid].id < id)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return idname_unknown(id);
}

int idname_find(const char *name, const idname_t *table, int count) {
  if (name == nullptr || table == nullptr) return -1;
  for (int i = 0; i < count; i++)
    if (table[i].name != nullptr && strcmp(table[i].name, name) == 0) return table[i].id;
  return -1;
}

int idname_set(int id, idname_t *table, int count, const char *name) {
  idname_t *r = const_cast<idname_t *>(idname_scan(id, table, count));
  if (r == nullptr) return -1;
  r->name = name;
  return 0;
}

int idname_find_ptr(const char *name, const idname_t *table, int count) {
  for (int i = 0; table != nullptr && i < count; i++)
    if (table[i].name == name) return table[i].id;
  return -1;
}

void idname_sort(idname_t *table, int count) {
  if (table == nullptr || count < 2) return;
  std::sort(table, table + count, [](const idname_t &a, const idname_t &b) { return a.id < b.id; });
}
