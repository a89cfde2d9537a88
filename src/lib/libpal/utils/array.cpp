// Typed dynamic arrays: one template over the element type gives all six
// families; the C-shaped names at the bottom are one-line instantiations.
#include "libpal/utils/array.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "libpal/memory/os_malloc.h"
#include "libpal/utils/cmp_core.h"
#include "libpal/utils/sort.h"
#include "libpal/utils/sort_core.h"

namespace {

// Implements dynamic arrays of six element types over one shared record of data, count and
// capacity. A template does the work and a macro exports it as C-style functions. The buffer has
// capacity + 1 slots, and those from count on are kept zero, so a zero element follows the last
// one; growth, removal and clearing each preserve that. Sorting, the sortedness test and the
// binary search rely on the pl_cmp order, while find, count and unique use ==.
constexpr uint32_t kDefaultCapacity = 8;
constexpr uint32_t kMaxCapacity = INT_MAX;  // indexes travel as int

template <class T> struct array_ops {
  static T *items(const array_t *a) { return static_cast<T *>(a->data); }
  static void zero(T *from, size_t n) { memset(static_cast<void *>(from), 0, n * sizeof(T)); }

  // A capacity of 0 becomes 8; one above INT_MAX is refused. The record is freed again if the
  // buffer cannot be had.
  static array_t *create(uint32_t capacity) {
    if (capacity == 0) capacity = kDefaultCapacity;
    if (capacity > kMaxCapacity) return nullptr;
    auto *a = static_cast<array_t *>(os_malloc(sizeof(array_t)));
    if (a == nullptr) return nullptr;
    a->data = os_malloc0((static_cast<size_t>(capacity) + 1) * sizeof(T));
    if (a->data == nullptr) {
      os_free(a);
      return nullptr;
    }
    a->count = 0;
    a->capacity = capacity;
    return a;
  }

  // Room for one more element: doubles the capacity when full. The new
  // slots, the extra one included, are zeroed. On failure nothing changes.
  static bool reserve_one(array_t *a) {
    if (a->count < a->capacity) return true;
    uint32_t cap = a->capacity;
    if (cap >= kMaxCapacity) return false;
    // From 1073741824 on, doubling would pass INT_MAX, so the capacity goes straight to
    // 2147483647; once there, growth fails.
    uint32_t ncap = cap == 0 ? kDefaultCapacity : cap > kMaxCapacity / 2 ? kMaxCapacity : 2 * cap;
    void *p = os_realloc(a->data, (static_cast<size_t>(ncap) + 1) * sizeof(T));
    if (p == nullptr) return false;
    a->data = p;
    // Starts at count, here equal to the old capacity, so the former extra slot is covered too:
    // growing 8 to 16 zeroes slots 8 to 16.
    zero(items(a) + a->count, static_cast<size_t>(ncap) + 1 - a->count);
    a->capacity = ncap;
    return true;
  }

  static int push(array_t *a, T v) {
    if (!reserve_one(a)) return -1;
    items(a)[a->count++] = v;
    return 0;
  }

  // An index equal to count appends. Room is made before the data pointer is read, because
  // os_realloc may move the buffer.
  static int insert(array_t *a, int index, T v) {
    if (index < 0 || static_cast<uint32_t>(index) > a->count) return -1;
    if (!reserve_one(a)) return -1;
    T *d = items(a);
    memmove(static_cast<void *>(d + index + 1), d + index, (a->count - index) * sizeof(T));
    d[index] = v;
    a->count++;
    return 0;
  }

  // Removes n elements at index (both checked by the caller): the tail moves
  // down and the slots it vacated are zeroed.
  static void cut(array_t *a, uint32_t index, uint32_t n) {
    T *d = items(a);
    // With 5 elements, index 1 and n 2, the last 2 move to slots 1 and 2, count becomes 3, and
    // slots 3 and 4 are zeroed.
    uint32_t tail = a->count - index - n;
    memmove(static_cast<void *>(d + index), d + index + n, tail * sizeof(T));
    a->count -= n;
    zero(d + a->count, n);
  }

  // An empty array gives 0 whatever the index; otherwise -1 names the last element.
  static int remove_at(array_t *a, int index) {
    if (a->count == 0) return 0;
    if (index == -1) index = static_cast<int>(a->count) - 1;
    if (index < 0 || static_cast<uint32_t>(index) >= a->count) return -1;
    cut(a, static_cast<uint32_t>(index), 1);
    return 0;
  }

  static int remove_range(array_t *a, int index, int n) {
    if (a->count == 0) return 0;
    if (index < 0 || static_cast<uint32_t>(index) >= a->count || n < -1) return -1;
    uint32_t left = a->count - static_cast<uint32_t>(index);
    // An n of -1 reaches to the end, and too large an n is clipped: index 3 of 5 with n 9 removes
    // 2.
    uint32_t k = (n == -1 || static_cast<uint32_t>(n) > left) ? left : static_cast<uint32_t>(n);
    if (k != 0) cut(a, static_cast<uint32_t>(index), k);
    return 0;
  }

  static int find(const array_t *a, T v) {
    const T *d = items(a);
    for (uint32_t i = 0; i < a->count; i++)
      if (d[i] == v) return static_cast<int>(i);
    return -1;
  }

  // Removes the first match and returns the index it had, or -1.
  static int remove(array_t *a, T v) {
    int i = find(a, v);
    if (i >= 0) cut(a, static_cast<uint32_t>(i), 1);
    return i;
  }

  static int count(const array_t *a, T v) {
    const T *d = items(a);
    return static_cast<int>(std::count(d, d + a->count, v));
  }

  static void destroy(array_t *a) {
    if (a == nullptr) return;
    os_free(a->data);
    os_free(a);
  }

  // Zeroing count slots is enough, since those behind are zero already; the capacity stays for
  // reuse.
  static int clear(array_t *a) {
    zero(items(a), a->count);
    a->count = 0;
    return 0;
  }

  // The three-way quicksort of pl_qsort with the family's order inlined.
  // Equal elements are identical here, so longer insertion-sorted runs
  // (faster with an inlined comparison) change nothing visible.
  static constexpr size_t kSmallRun = 16;
  static int sort(array_t *a, int desc) {
    if (a->count < 2) return 0;
    char *base = static_cast<char *>(a->data);
    pl_sort::width_fixed<sizeof(T)> wd(sizeof(T));
    if (desc) {
      auto c = [](const void *x, const void *y) { return pl_cmp::elem_cmp<T>(y, x); };
      pl_sort::qsort3_start<kSmallRun>(base, a->count, wd, c);
    } else {
      auto c = [](const void *x, const void *y) { return pl_cmp::elem_cmp<T>(x, y); };
      pl_sort::qsort3_start<kSmallRun>(base, a->count, wd, c);
    }
    return 0;
  }

  // Returns 0 for mixed order, 1 when no neighbours differ (empty and single included), 2 for
  // rising, 3 for falling. Equal neighbours set neither mark: 1, 1, 3 gives 2, while 3, 1, 2 gives
  // 0.
  static int is_sorted(const array_t *a) {
    const T *d = items(a);
    bool up = false, down = false;
    for (uint32_t i = 1; i < a->count; i++) {
      int r = pl_cmp::three_way(pl_cmp::ordered(d[i - 1]), pl_cmp::ordered(d[i]));
      up |= r < 0;
      down |= r > 0;
      if (up && down) return 0;
    }
    return up ? 2 : down ? 3 : 1;
  }

  static void reverse(array_t *a) { std::reverse(items(a), items(a) + a->count); }

  // Drops repeats of the kept neighbour, so all duplicates go only when equal elements stand
  // together: 1, 1, 2, 1 becomes 1, 2, 1. The write index w stays below r, so no unread element is
  // overwritten.
  static int unique(array_t *a) {
    if (a->count == 0) return 0;
    T *d = items(a);
    uint32_t w = 0;
    for (uint32_t r = 1; r < a->count; r++)
      if (!(d[r] == d[w])) d[++w] = d[r];
    uint32_t n = w + 1;
    zero(d + n, a->count - n);
    a->count = n;
    return 0;
  }

  // The halving search of cmp2_bsearch with the family's order inlined.
  static int bsearch(const array_t *a, T key) {
    // The elements must be in ascending order (1 or 2 from is_sorted); after a descending sort the
    // halving would turn the wrong way.
    auto k = pl_cmp::ordered(key);
    return static_cast<int>(pl_cmp::bsearch_core(a->data, a->count, sizeof(T), [k](const char *e) {
      return pl_cmp::three_way(k, pl_cmp::ordered(pl_cmp::load<T>(e)));
    }));
  }

  static int get(const array_t *a, int index, T *out) {
    if (index < 0 || static_cast<uint32_t>(index) >= a->count) return -1;
    *out = items(a)[index];
    return 0;
  }
};

using ops_char = array_ops<char>;
using ops_u16 = array_ops<uint16_t>;
using ops_int = array_ops<int>;
using ops_u32 = array_ops<uint32_t>;
using ops_u64 = array_ops<uint64_t>;
using ops_ptr = array_ops<void *>;

// The pointer family takes search keys as const void * but stores void *; the cast bridges the
// two, and find and count compare the address itself.
inline void *mut(const void *p) { return const_cast<void *>(p); }

}  // namespace

// P forms the exported names and picks the matching ops_ alias, T is the element type, K the type
// of a search key, and KV turns a key into T.
#define ARRAY_FAMILY(P, T, K, KV)                                                           \
  array_t *array_##P##_new(uint32_t capacity) { return ops_##P::create(capacity); }         \
  int array_##P##_push(array_t *a, T value) { return ops_##P::push(a, value); }             \
  int array_##P##_insert(array_t *a, int index, T value) { return ops_##P::insert(a, index, value); } \
  int array_##P##_remove_at(array_t *a, int index) { return ops_##P::remove_at(a, index); } \
  int array_##P##_remove_range(array_t *a, int index, int n) { return ops_##P::remove_range(a, index, n); } \
  int array_##P##_remove(array_t *a, K value) { return ops_##P::remove(a, KV(value)); }     \
  int array_##P##_find(const array_t *a, K value) { return ops_##P::find(a, KV(value)); }   \
  int array_##P##_count(const array_t *a, K value) { return ops_##P::count(a, KV(value)); } \
  void array_##P##_free(array_t *a) { ops_##P::destroy(a); }                                \
  int array_##P##_clear(array_t *a) { return ops_##P::clear(a); }                           \
  int array_##P##_sort(array_t *a, int desc) { return ops_##P::sort(a, desc); }             \
  int array_##P##_is_sorted(const array_t *a) { return ops_##P::is_sorted(a); }             \
  void array_##P##_reverse(array_t *a) { ops_##P::reverse(a); }                             \
  int array_##P##_unique(array_t *a) { return ops_##P::unique(a); }                         \
  int array_##P##_bsearch(const array_t *a, K value) { return ops_##P::bsearch(a, KV(value)); } \
  int array_##P##_get(const array_t *a, int index, T *out) { return ops_##P::get(a, index, out); }

#define ARRAY_SAME(v) (v)
ARRAY_FAMILY(char, char, char, ARRAY_SAME)
ARRAY_FAMILY(u16, uint16_t, uint16_t, ARRAY_SAME)
ARRAY_FAMILY(int, int, int, ARRAY_SAME)
ARRAY_FAMILY(u32, uint32_t, uint32_t, ARRAY_SAME)
ARRAY_FAMILY(u64, uint64_t, uint64_t, ARRAY_SAME)
ARRAY_FAMILY(ptr, void *, const void *, mut)

int array_ptr_sort_by(array_t *a, cmp_proc_t cmp) { return pl_qsort(a->data, a->count, sizeof(void *), cmp); }

// Works on a plain C array; an n of 0 or less gives -1 without reading v.
int int_array_index(const int *v, int n, int value) {
  for (int i = 0; i < n; i++)
    if (v[i] == value) return i;
  return -1;
}
