// Median-of-three quicksort with an explicit stack of ranges, leaving short
// ranges for one final insertion sort behind a minimum sentinel.
#include <cstddef>
#include <cstdint>

#include "libpal/basic/pl_assert.h"
#include "libpal/utils/sort.h"
#include "libpal/utils/sort_core.h"

using namespace pl_sort;

namespace {

constexpr size_t kThresh = 4;  // ranges of at most this many elements wait for the insertion pass

template <class Wd, class C> void med3_sort(char *base, size_t count, Wd wd, C &cmp) {
  const size_t w = wd.size();
  const ptrdiff_t max_thresh = static_cast<ptrdiff_t>(kThresh * w);
  if (count > kThresh) {
    // Deferring the larger side keeps the stack within one entry per bit of
    // the count; the bottom entry is the empty sentinel.
    struct range_t {
      char *lo, *hi;
    } stack[8 * sizeof(size_t) + 1];
    range_t *top = stack + 1;
    stack[0] = {nullptr, nullptr};
    char *lo = base, *hi = base + (count - 1) * w;
    while (top > stack) {
      char *mid = lo + w * ((static_cast<size_t>(hi - lo) / w) / 2);
      if (cmp(mid, lo) < 0) wd.swap(mid, lo);
      if (cmp(hi, mid) < 0) {
        wd.swap(mid, hi);
        if (cmp(mid, lo) < 0) wd.swap(mid, lo);
      }
      // lo and hi now bound both scans for a sound comparator; the explicit
      // limits keep an inconsistent one inside the range too.
      char *left = lo + w, *right = hi - w;
      do {
        while (left < hi && cmp(left, mid) < 0) left += w;
        while (right > lo && cmp(mid, right) < 0) right -= w;
        if (left < right) {
          wd.swap(left, right);
          if (mid == left)
            mid = right;
          else if (mid == right)
            mid = left;
          left += w;
          right -= w;
        } else if (left == right) {
          left += w;
          right -= w;
          break;
        }
      } while (left <= right);

      if (right - lo <= max_thresh) {
        if (hi - left <= max_thresh) {
          --top;
          lo = top->lo, hi = top->hi;
        } else {
          lo = left;
        }
      } else if (hi - left <= max_thresh) {
        hi = right;
      } else if (right - lo > hi - left) {
        *top++ = {lo, right};
        lo = left;
      } else {
        *top++ = {left, hi};
        hi = right;
      }
    }
  }

  // The smallest element lies among the first kThresh + 1: it becomes the
  // sentinel that ends every backward walk.
  char *end = base + (count - 1) * w;
  char *small = base;
  char *stop = base + std::min(count - 1, kThresh) * w;
  for (char *run = base + w; run <= stop; run += w)
    if (cmp(run, small) < 0) small = run;
  if (small != base) wd.swap(small, base);
  for (char *run = base + 2 * w; run <= end; run += w) {
    char *t = run - w;
    while (t > base && cmp(run, t) < 0) t -= w;
    t += w;
    if (t != run) wd.rotate_in(t, run);
  }
}

}  // namespace

int pl_qsort_med3(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx) {
  PL_ASSERT(cmp != nullptr && (base != nullptr || count == 0));
  if (count < 2 || width == 0) return 0;
  auto c = [cmp, ctx](const void *a, const void *b) { return cmp(a, b, ctx); };
  with_width(width, [&](auto wd) { med3_sort(static_cast<char *>(base), count, wd, c); });
  return 0;
}
