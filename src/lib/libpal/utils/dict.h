// The string dictionary: NUL-terminated keys to pointer values in an
// open-addressing hash table with perturbed probing and deleted marks.
// It holds no lock: its users serialise access.
#pragma once
#include <cstdint>
#include <cstdio>

enum : int {
  DICT_COPY_KEY = 0x1,    // keys are copied and the copies freed
  DICT_COPY_VAL = 0x100,  // values are copied as strings and the copies freed
  DICT_OWN_VAL = 0x200,   // the caller's values are taken over and freed
};

struct dict_slot_t {
  const char *key;  // null: never used; all ones: deleted; else the live key
  void *value;
  uint32_t hash;
};

// Invariant: used <= fill < size; size is a power of two, 8 at creation.
struct dict_t {
  int flags;
  int fill;  // entries added since the last rebuild, deleted ones included
  int used;  // live entries
  int size;
  dict_slot_t *slots;
};

struct dict_key_list_t {
  char *key;
  dict_key_list_t *next;
};

uint32_t dict_hash(const char *key);
dict_t *dict_init(int flags);
void dict_exit(dict_t *d);
int dict_set(dict_t *d, const char *key, void *value);
void *dict_get(dict_t *d, const char *key, void *def);
int dict_del(dict_t *d, const char *key);
int dict_count(dict_t *d);
// From slot index: the next live entry's key and value, and the index to
// pass next; -1 at the end (both outputs none) or for a bad argument.
int dict_next(dict_t *d, int index, const char **key, void **value);
void dict_dump(dict_t *d, FILE *out);
// A list of key copies in slot order (malloc hook); the caller frees it.
int dict_get_key_list(dict_t *d, dict_key_list_t **out);
