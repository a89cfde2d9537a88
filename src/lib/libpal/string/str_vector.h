// String vectors (str_vector_t), splitting texts into them, the older string
// array (str_array_t) and double-NUL lists (texts packed, ended by an empty one).
#pragma once
#include <cstddef>
#include <cstdint>

// Flags of str_vector_t and str_array_t.
enum : uint32_t {
  STR_VEC_OWN = 0x1,        // copies are made on push and freed on removal
  STR_VEC_REF = 0x4,        // the caller's pointers are held (the default)
  STR_VEC_OBJ = 0x8,        // entries point to records whose first field is a text (sorting)
  STR_VEC_ICASE = 0x10,     // searches ignore ASCII case
  STR_VEC_NO_EMPTY = 0x20,  // empty texts are not pushed
  STR_VEC_UNIQUE = 0x40,    // a text already present is not pushed again
};

// Invariant: count <= capacity; after every split data[count] is NULL.
// Entries made by a split point into split_copy until the next split, clear or exit.
struct str_vector_t {
  char **data;
  uint32_t count;
  uint32_t capacity;  // 0 at first, then 16, doubling
  uint32_t flags;
  uint8_t heap;        // 1 when str_vector_new allocated the record
  char *split_copy;    // private copy of the text last split
  uint32_t split_size; // allocation size of split_copy
};

void str_vector_init(str_vector_t *v, uint32_t flags);
str_vector_t *str_vector_new(uint32_t flags);
void str_vector_clear(str_vector_t *v);
void str_vector_exit(str_vector_t *v);
void str_vector_free(str_vector_t *v);
int str_vector_push_back(str_vector_t *v, const char *text);
int str_vector_find(const str_vector_t *v, const char *text);
int str_vector_remove(str_vector_t *v, const char *text);
int str_vector_sort(str_vector_t *v);
int str_vector_unique(str_vector_t *v);
int str_vector_set_null_tail(str_vector_t *v);

// max: the total number of fields (0 or no argument: no limit); the last one takes the rest.
int str_split_inplace_n(char *text, const char *seps, int max, str_vector_t *v);
int str_split_inplace(char *text, const char *seps, str_vector_t *v);
int str_split_n(const char *text, const char *seps, int max, str_vector_t *v);
int str_split(const char *text, const char *seps, str_vector_t *v);
// Separators inside quotes (any character of quotes toggles) do not split;
// the fields keep their quotes. -1 on an odd number of quote characters.
int str_split_esape(const char *text, const char *seps, const char *quotes, str_vector_t *v);
int str_vector_load_zz(const char *list, int size, str_vector_t *v);

// The older growable array of text pointers; items has capacity + 1 slots.
struct str_array_t {
  char **items;
  uint32_t count;
  uint32_t capacity;
  uint32_t flags;
};

str_array_t *str_array_new(uint32_t capacity, uint32_t flags);
int str_array_push(str_array_t *a, const char *text);
void str_array_truncate(str_array_t *a, uint32_t start);
void str_array_free(str_array_t *a);
int str_array_sort(str_array_t *a);
int str_array_unique(str_array_t *a);
str_array_t *str_array_split(const char *text, const char *seps);

// Double-NUL lists.
int str_split_zz(const char *list, const char **items, int max_items, int *size_out);
char *str_zz_dup(const char *list, int max_items);
int str_zz_len(const char *list, int limit);
int str_zz_find(const char *list, const char *text);
