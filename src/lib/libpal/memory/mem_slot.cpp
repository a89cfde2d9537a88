// Slot table: first-fit insertion, doubling growth with empty new slots, and
// one optional mutex taken once per call.
#include "libpal/memory/mem_slot.h"

#include <climits>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

namespace {

// Keeps pointers in a growing array where an entry's index stays valid until that entry is
// removed. Adding searches for the first null slot and grows the array when there is none;
// removing only writes null, leaving a hole for a later add. Lookups and removals look below
// count, while the add search runs up to capacity. Init must come before the other calls, and the
// pointers themselves are not freed here.
mutex_t *slot_lock(const mem_slot_t *t) { return t->lock ? t->mutex : nullptr; }

// Capacity at least n; the new slots are empty. False leaves t unchanged.
bool grow_to(mem_slot_t *t, int n) {
  if (n <= t->capacity) return true;
  auto *s = static_cast<void **>(os_realloc(t->slots, (size_t)n * sizeof(void *)));
  if (s == nullptr) return false;
  // The add search takes null as empty, so grown slots must be cleared before use.
  memset(s + t->capacity, 0, (size_t)(n - t->capacity) * sizeof(void *));
  t->slots = s;
  t->capacity = n;
  return true;
}

}  // namespace

int mem_slot_init(mem_slot_t *t) {
  PL_ASSERT_RET(t != NULL, -1);
  // The caller's lock choice is saved because the memset would wipe it.
  int lock = t->lock;
  memset(t, 0, sizeof *t);
  t->lock = lock;
  if (!grow_to(t, MEM_SLOT_INIT_CAPACITY)) return -1;
  if (lock && (t->mutex = mutex_malloc()) == nullptr) {
    os_free(t->slots);
    t->slots = nullptr;
    t->capacity = 0;
    return -1;
  }
  return 0;
}

void mem_slot_exit(mem_slot_t *t) {
  PL_ASSERT_RET(t != NULL, );
  os_free(t->slots);
  mutex_free(t->mutex);
  t->slots = nullptr;
  t->mutex = nullptr;
  t->count = 0;
  t->capacity = 0;
}

int mem_slot_add(mem_slot_t *t, void *p, int *index) {
  PL_ASSERT_RET(t != NULL && p != NULL, -1);
  mutex_guard_t g(slot_lock(t));
  // Holes are reused first: with slots 0 to 2 filled and 1 emptied, the next add gets 1 and count
  // stays 3.
  int i = 0;
  while (i < t->capacity && t->slots[i] != nullptr) i++;
  // After growth i is the first new slot: a full table of 16 becomes 32 and p lands at 16.
  if (i == t->capacity) {
    if (t->capacity > INT_MAX / 2) return -1;
    if (!grow_to(t, t->capacity ? t->capacity * 2 : MEM_SLOT_INIT_CAPACITY)) return -1;
  }
  t->slots[i] = p;
  if (t->count < i + 1) t->count = i + 1;
  if (index) *index = i;
  return 0;
}

int mem_slot_push(mem_slot_t *t, void *p) { return mem_slot_add(t, p, nullptr); }

int mem_slot_del(mem_slot_t *t, int index, void **out) {
  PL_ASSERT_RET(t != NULL, -1);
  mutex_guard_t g(slot_lock(t));
  if (index < 0 || index >= t->count) return -1;
  // A slot that is already empty hands out null and the call still returns 0.
  if (out) *out = t->slots[index];
  t->slots[index] = nullptr;
  return 0;
}

int mem_slot_del2(mem_slot_t *t, int index) { return mem_slot_del(t, index, nullptr); }

int mem_slot_del_value(mem_slot_t *t, const void *p) {
  PL_ASSERT_RET(t != NULL, -1);
  mutex_guard_t g(slot_lock(t));
  // Only the first slot holding p is emptied; later duplicates stay.
  for (int i = 0; i < t->count; i++)
    if (t->slots[i] == p) {
      t->slots[i] = nullptr;
      return 0;
    }
  return -1;
}

void *mem_slot_get(mem_slot_t *t, int index) {
  PL_ASSERT_RET(t != NULL, nullptr);
  mutex_guard_t g(slot_lock(t));
  return index >= 0 && index < t->count ? t->slots[index] : nullptr;
}

int mem_slot_set(mem_slot_t *t, int index, void *p) {
  PL_ASSERT_RET(t != NULL, -1);
  mutex_guard_t g(slot_lock(t));
  if (index < 0 || index >= t->count) return -1;
  // Null is accepted here and empties the slot; count does not change.
  t->slots[index] = p;
  return 0;
}

int mem_slot_find(mem_slot_t *t, const void *p) {
  PL_ASSERT_RET(t != NULL, -1);
  mutex_guard_t g(slot_lock(t));
  for (int i = 0; i < t->count; i++)
    if (t->slots[i] == p) return i;
  return -1;
}

int mem_slot_reserve(mem_slot_t *t, int n) {
  PL_ASSERT_RET(t != NULL && n >= 0, -1);
  mutex_guard_t g(slot_lock(t));
  // Never shrinks: an n at or below capacity succeeds without any change.
  return grow_to(t, n) ? 0 : -1;
}
