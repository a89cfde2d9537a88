// The sort entry points with their algorithm choice, the three-way quicksort
// instantiations, and the order test, duplicate remover and uniqueness test.
#include "libpal/utils/sort.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/utils/sort_core.h"
#include "liblog/log2.h"

using namespace pl_sort;

namespace {

// The C library's qsort_r hands (a, b, arg) on; the record keeps the caller's
// comparator and context together.
struct qsort_adapter_t {
  void *ctx;
  cmp_proc_r_t cmp;
};

int qsort_adapter(const void *a, const void *b, void *arg) {
  auto *rec = static_cast<qsort_adapter_t *>(arg);
  return rec->cmp(a, b, rec->ctx);
}

int sort_system(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx) {
  if (count < 2 || width == 0) return 0;  // the C library wants a real array
  qsort_adapter_t rec{ctx, cmp};
  qsort_r(base, count, width, qsort_adapter, &rec);
  return 0;
}

template <class C> void sort_3way(void *base, size_t count, size_t width, C cmp) {
  if (count < 2 || width == 0) return;
  with_width(width, [&](auto wd) { qsort3_start(static_cast<char *>(base), count, wd, cmp); });
}

}  // namespace

int pl_qsort_3way(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx) {
  PL_ASSERT(cmp != nullptr && (base != nullptr || count == 0));
  sort_3way(base, count, width, [cmp, ctx](const void *a, const void *b) { return cmp(a, b, ctx); });
  return 0;
}

int pl_qsort_ctx(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx) {
  return pl_qsort_3way(base, count, width, cmp, ctx);
}

// Same algorithm as the context form; the plain comparator is called
// directly instead of through cmp2_call_proc, one indirection less.
int pl_qsort(void *base, size_t count, size_t width, cmp_proc_t cmp) {
  PL_ASSERT(cmp != nullptr && (base != nullptr || count == 0));
  sort_3way(base, count, width, cmp);
  return 0;
}

int pl_qsort_r(int type, void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx) {
  switch (type) {
    case PL_QSORT_SYSTEM:
      PL_ASSERT(cmp != nullptr && (base != nullptr || count == 0));
      return sort_system(base, count, width, cmp, ctx);
    case PL_QSORT_3WAY: return pl_qsort_3way(base, count, width, cmp, ctx);
    case PL_QSORT_MED3: return pl_qsort_med3(base, count, width, cmp, ctx);
    case PL_QSORT_TIMSORT: return pl_timsort(base, count, width, cmp, ctx);
    default:
      PL_LOG(LOG_LV_CRIT, "pal", "type=%d invalid type", type);
      exit(1);  // a crit line ends the process; this holds should it return
  }
}

int pl_is_sorted(const void *base, size_t count, size_t width, cmp_proc_t cmp) {
  PL_ASSERT(cmp != nullptr && (base != nullptr || count == 0));
  const char *p = static_cast<const char *>(base);
  bool up = false, down = false;
  for (size_t i = 1; i < count; i++, p += width) {
    int r = cmp(p, p + width);
    if (r < 0) up = true;
    if (r > 0) down = true;
    if (up && down) return 0;
  }
  return up ? 2 : down ? 3 : 1;
}

size_t pl_unique(void *base, size_t count, size_t width, cmp_proc_t cmp) {
  PL_ASSERT(cmp != nullptr && (base != nullptr || count == 0));
  if (count < 2 || width == 0) return count;
  char *b = static_cast<char *>(base);
  size_t kept = 0;
  with_width(width, [&](auto wd) {
    char *w = b;
    char *r = b + width;
    for (size_t i = 1; i < count; i++, r += width) {
      if (cmp(w, r) == 0) continue;
      w += width;
      if (w != r) wd.swap(w, r);
    }
    kept = static_cast<size_t>(w - b) / width + 1;
  });
  return kept;
}

int pl_is_unique(const void *base, size_t count, size_t width, cmp_proc_t cmp) {
  PL_ASSERT(cmp != nullptr && (base != nullptr || count == 0));
  if (count < 2) return 1;
  if (width == 0) return 0;  // empty elements are all alike
  if (count > SIZE_MAX / width) return -1;
  char *copy = static_cast<char *>(os_malloc(count * width));
  if (copy == nullptr) return -1;
  memcpy(copy, base, count * width);
  pl_qsort(copy, count, width, cmp);
  int unique = 1;
  for (size_t i = 1; i < count && unique; i++)
    if (cmp(copy + (i - 1) * width, copy + i * width) == 0) unique = 0;
  os_free(copy);
  return unique;
}
