// str_map_t: a small string-keyed map kept as an array of entry blocks, searched in order or, once sorted,
// by binary search. Each entry is one heap block holding its key and value (copied or referenced by flags).
#pragma once
#include <cstdint>

// Flags of str_map_t.
enum : uint32_t {
  STR_MAP_KEY_COPY = 0x1,    // keys are copied into the entry (else the caller's pointer is kept)
  STR_MAP_KEY_REF = 0x8,     // added when none of the four low bits is given: keys referenced
  STR_MAP_SORTED = 0x80,     // kept sorted by strcmp of the keys; lookups use binary search
  STR_MAP_VAL_COPY = 0x100,  // values are texts copied into the entry
  STR_MAP_VAL_FREE = 0x200,  // values are the caller's heap blocks, freed with their entry (without 0x100)
};

// Invariants: count <= capacity; table[0..count) are entry blocks; with STR_MAP_SORTED their keys ascend
// (equal keys in insertion order). capacity is 16 at the first insertion, then x4 below 64001, else x2.
struct str_map_t {
  void **table;
  uint32_t count;
  uint32_t capacity;
  uint32_t flags;
};

void str_map_init(str_map_t *map, uint32_t flags);
str_map_t *str_map_new(uint32_t flags);   // NULL when memory runs out
void str_map_clear(str_map_t *map);       // frees every entry (and owned values); count 0
void str_map_exit(str_map_t *map);        // clears and frees the table, not the record
void str_map_free(str_map_t *map);        // exits and frees the record of str_map_new

// Appends without looking for the key (a sorted map keeps its order); 0, or -1 when memory runs out.
int str_map_add(str_map_t *map, const char *key, const void *value);
// Replaces the value of the key or adds the pair; 0, or -1 when memory runs out (the map is then unchanged).
// A NULL value is stored as the empty text when values are copied.
int str_map_set(str_map_t *map, const char *key, const void *value);
// The value (a text when values are copied); NULL when absent.
void *str_map_get(const str_map_t *map, const char *key);
// Index of the key (the first of equal keys), -1 when absent.
int str_map_find(const str_map_t *map, const char *key);
// Removes the entry, closing the gap; 0, or -1 when absent.
int str_map_del(str_map_t *map, const char *key);
// Sets the sorted flag and sorts the entries by key.
void str_map_sort(str_map_t *map);
// Key / value of entry i; NULL when i is out of range.
const char *str_map_get_key(const str_map_t *map, int i);
void *str_map_get_val(const str_map_t *map, int i);
