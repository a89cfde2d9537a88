// Locked pointer array: each call takes the optional mutex once and runs the
// typed pointer-array operation on a view of the same three fields.
#include "libpal/memory/mem_array.h"

#include <climits>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/utils/array.h"

namespace {

// Keeps a growable array of pointers in a plain record and, when the record's lock field is set,
// guards its operations with a mutex. Most calls take the guard first and then open a view_t,
// which lends the three fields to the shared array code and copies them back at scope end. Since
// locals are destroyed in reverse order, that copy happens before the mutex is released. Init,
// exit and reset take no lock, as they create or free the mutex itself, so no other thread may be
// using the array then.
mutex_t *array_lock(const mem_array_t *a) { return a->lock ? a->mutex : nullptr; }

// The fields as an array_t for the duration of one operation; written back
// when the scope ends, so growth and removals land in the record.
class view_t {
 public:
  explicit view_t(mem_array_t *a) : a_(a), v_{a->data, a->count, a->capacity} {}
  ~view_t() {
    a_->data = static_cast<void **>(v_.data);
    a_->count = v_.count;
    a_->capacity = v_.capacity;
  }
  array_t *operator->() { return &v_; }
  array_t *get() { return &v_; }

 private:
  mem_array_t *a_;
  array_t v_;
};

// Capacity at least n; the new slots and the one behind them are null.
bool grow_to(mem_array_t *a, uint32_t n) {
  if (n <= a->capacity) return true;
  // One slot more than the capacity is allocated. With count 3 and n 8 there are 9 slots, and the
  // memset clears the 6 from index 3 to 8.
  auto *d = static_cast<void **>(os_realloc(a->data, ((size_t)n + 1) * sizeof(void *)));
  if (d == nullptr) return false;
  memset(d + a->count, 0, ((size_t)n + 1 - a->count) * sizeof(void *));
  a->data = d;
  a->capacity = n;
  return true;
}

}  // namespace

// Reads the lock field without setting it, and leaves flags alone, so the caller must fill in both
// beforehand. mem_array_exit keeps them too, which lets mem_array_reset restore the same mode.
int mem_array_init(mem_array_t *a) {
  PL_ASSERT_RET(a != NULL, -1);
  a->data = nullptr;
  a->count = 0;
  a->capacity = 0;
  a->mutex = nullptr;
  if (!grow_to(a, MEM_ARRAY_INIT_CAPACITY)) return -1;
  if (a->lock && (a->mutex = mutex_malloc()) == nullptr) {
    os_free(a->data);
    a->data = nullptr;
    a->capacity = 0;
    return -1;
  }
  return 0;
}

void mem_array_exit(mem_array_t *a) {
  PL_ASSERT_RET(a != NULL, );
  os_free(a->data);
  mutex_free(a->mutex);
  a->data = nullptr;
  a->mutex = nullptr;
  a->count = 0;
  a->capacity = 0;
}

int mem_array_reset(mem_array_t *a) {
  PL_ASSERT_RET(a != NULL, -1);
  mem_array_exit(a);
  return mem_array_init(a);
}

int mem_array_push_imp(mem_array_t *a, void *p, int *index) {
  PL_ASSERT_RET(a != NULL, -1);
  mutex_guard_t g(array_lock(a));
  view_t v(a);
  // A duplicate counts as success, but nothing is added and *index is not written.
  if ((a->flags & MEM_ARRAY_UNIQUE) && array_ptr_find(v.get(), p) >= 0) return 0;
  if (array_ptr_push(v.get(), p) < 0) return -1;
  // The count comes from the view, because the record's own count is not updated until the view is
  // destroyed.
  if (index) *index = (int)v->count - 1;
  return 0;
}

int mem_array_push(mem_array_t *a, void *p) { return mem_array_push_imp(a, p, nullptr); }

int mem_array_remove_at_imp(mem_array_t *a, int index, void **out) {
  PL_ASSERT_RET(a != NULL, -1);
  mutex_guard_t g(array_lock(a));
  if (index < 0 || (uint32_t)index >= a->count) return -1;
  // The pointer is fetched before the removal, while the slot still holds it.
  if (out) *out = a->data[index];
  view_t v(a);
  return array_ptr_remove_at(v.get(), index);
}

int mem_array_remove_at(mem_array_t *a, int index) { return mem_array_remove_at_imp(a, index, nullptr); }

int mem_array_remove(mem_array_t *a, const void *p) {
  PL_ASSERT_RET(a != NULL, -1);
  mutex_guard_t g(array_lock(a));
  view_t v(a);
  return array_ptr_remove(v.get(), p);
}

int mem_array_remove_head(mem_array_t *a, int n) {
  PL_ASSERT_RET(a != NULL && n >= 0, -1);
  mutex_guard_t g(array_lock(a));
  if (n == 0 || a->count == 0) return 0;
  view_t v(a);
  return array_ptr_remove_range(v.get(), 0, n);
}

void *mem_array_get(mem_array_t *a, int index) {
  PL_ASSERT_RET(a != NULL, nullptr);
  mutex_guard_t g(array_lock(a));
  // An index out of range gives null, the same answer as a stored null pointer.
  return index >= 0 && (uint32_t)index < a->count ? a->data[index] : nullptr;
}

int mem_array_set(mem_array_t *a, int index, void *p) {
  PL_ASSERT_RET(a != NULL, -1);
  mutex_guard_t g(array_lock(a));
  if (index < 0 || (uint32_t)index >= a->count) return -1;
  a->data[index] = p;
  return 0;
}

int mem_array_find(mem_array_t *a, const void *p) {
  PL_ASSERT_RET(a != NULL, -1);
  mutex_guard_t g(array_lock(a));
  view_t v(a);
  return array_ptr_find(v.get(), p);
}

int mem_array_reserve(mem_array_t *a, int n) {
  PL_ASSERT_RET(a != NULL && n >= 0, -1);
  mutex_guard_t g(array_lock(a));
  // Makes room without changing the count; a request at or below the present capacity succeeds and
  // does nothing.
  return grow_to(a, (uint32_t)n) ? 0 : -1;
}

int mem_array_clear(mem_array_t *a) {
  PL_ASSERT_RET(a != NULL, -1);
  mutex_guard_t g(array_lock(a));
  // An array without storage, as after mem_array_exit, is already empty and counts as success.
  if (a->data == nullptr) return 0;
  view_t v(a);
  return array_ptr_clear(v.get());
}
