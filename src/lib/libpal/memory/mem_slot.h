// Slot table mem_slot_t: pointers in numbered slots whose indexes stay put
// when other slots are emptied (the storage of the portable descriptor table).
#pragma once
#include "libpal/os/posix/os_mutex.h"

// Invariants: slots holds capacity entries; an empty slot is null; count is
// one past the highest index ever filled and never shrinks before exit.
// Set lock to 1 before mem_slot_init to make every call take the mutex.
struct mem_slot_t {
  void **slots;
  int count;
  int capacity;
  int lock;
  mutex_t *mutex;
};

enum { MEM_SLOT_INIT_CAPACITY = 16 };

int mem_slot_init(mem_slot_t *t);
void mem_slot_exit(mem_slot_t *t);
// The first empty slot from index 0 takes p; a full table doubles. 0 or -1.
int mem_slot_add(mem_slot_t *t, void *p, int *index);
int mem_slot_push(mem_slot_t *t, void *p);
// Hands out and empties slot index; -1 when index is not below count.
int mem_slot_del(mem_slot_t *t, int index, void **out);
int mem_slot_del2(mem_slot_t *t, int index);
int mem_slot_del_value(mem_slot_t *t, const void *p);
void *mem_slot_get(mem_slot_t *t, int index);
int mem_slot_set(mem_slot_t *t, int index, void *p);
int mem_slot_find(mem_slot_t *t, const void *p);
int mem_slot_reserve(mem_slot_t *t, int n);
