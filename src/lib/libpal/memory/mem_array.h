// Pointer array mem_array_t with an optional lock and a "unique" flag, laid
// out as the typed pointer arrays and built on their operations.
#pragma once
#include <cstdint>

#include "libpal/os/posix/os_mutex.h"

// data holds capacity + 1 slots, all null from count on (a null-ended list).
// Set lock to 1 (and flags) before mem_array_init; every call then takes the
// mutex, one operation at a time. The array never owns its elements.
struct mem_array_t {
  void **data;
  uint32_t count;
  uint32_t capacity;
  uint32_t flags;
  int lock;
  mutex_t *mutex;
};

enum : uint32_t {
  MEM_ARRAY_UNIQUE = 0x40,  // a pointer already present is not added again
  MEM_ARRAY_INIT_CAPACITY = 16,
};

int mem_array_init(mem_array_t *a);
void mem_array_exit(mem_array_t *a);
int mem_array_reset(mem_array_t *a);
// Appends p and hands out its index; a unique array that holds p already
// returns 0 and leaves index untouched.
int mem_array_push_imp(mem_array_t *a, void *p, int *index);
int mem_array_push(mem_array_t *a, void *p);
int mem_array_remove_at_imp(mem_array_t *a, int index, void **out);
int mem_array_remove_at(mem_array_t *a, int index);
int mem_array_remove(mem_array_t *a, const void *p);  // its former index or -1
int mem_array_remove_head(mem_array_t *a, int n);
void *mem_array_get(mem_array_t *a, int index);
int mem_array_set(mem_array_t *a, int index, void *p);
int mem_array_find(mem_array_t *a, const void *p);
int mem_array_reserve(mem_array_t *a, int n);
int mem_array_clear(mem_array_t *a);
