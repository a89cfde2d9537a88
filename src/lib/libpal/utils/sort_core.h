// Inline cores of the sorts: element width policies (fixed widths move as
// whole units), the three-way quicksort, its insertion sort and heap sort.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>

namespace pl_sort {

// Exchanges n bytes between two non-overlapping places, 16 at a time.
inline void swap_bytes(char *a, char *b, size_t n) {
  unsigned char t[16];
  for (; n >= sizeof t; n -= sizeof t, a += sizeof t, b += sizeof t) {
    memcpy(t, a, sizeof t);
    memcpy(a, b, sizeof t);
    memcpy(b, t, sizeof t);
  }
  for (; n > 0; n--, a++, b++) {
    char c = *a;
    *a = *b;
    *b = c;
  }
}

// Width known at compile time: swaps and moves compile to plain loads/stores.
template <size_t W> struct width_fixed {
  explicit width_fixed(size_t) {}
  static constexpr size_t size() { return W; }
  static void swap(char *a, char *b) {
    unsigned char t[W];
    memcpy(t, a, W);
    memcpy(a, b, W);
    memcpy(b, t, W);
  }
  // Moves the element at src down to dst (dst < src), shifting [dst, src) up.
  static void rotate_in(char *dst, char *src) {
    unsigned char t[W];
    memcpy(t, src, W);
    memmove(dst + W, dst, static_cast<size_t>(src - dst));
    memcpy(dst, t, W);
  }
};

// Any other width, given at run time; needs no scratch memory.
struct width_any {
  size_t w;
  explicit width_any(size_t width) : w(width) {}
  size_t size() const { return w; }
  void swap(char *a, char *b) const { swap_bytes(a, b, w); }
  void rotate_in(char *dst, char *src) const { std::rotate(dst, src, src + w); }
};

inline int floor_log2(size_t n) {
  int r = 0;
  while (n >>= 1) r++;
  return r;
}

// Straight insertion: each element moves below every predecessor that
// compares greater than it. Stable; all comparisons are between elements in
// the array, never copies.
template <class Wd, class C> void insertion_sort(char *base, size_t n, Wd wd, C &cmp) {
  const size_t w = wd.size();
  for (size_t i = 1; i < n; i++) {
    char *cur = base + i * w;
    char *j = cur;
    while (j > base && cmp(j - w, cur) > 0) j -= w;
    if (j != cur) wd.rotate_in(j, cur);
  }
}

// The fallback that bounds the quicksort's work on adversarial input.
template <class Wd, class C> void heap_sort(char *base, size_t n, Wd wd, C &cmp) {
  const size_t w = wd.size();
  auto at = [&](size_t i) { return base + i * w; };
  auto sift = [&](size_t root, size_t end) {
    for (;;) {
      size_t child = 2 * root + 1;
      if (child >= end) return;
      if (child + 1 < end && cmp(at(child), at(child + 1)) < 0) child++;
      if (cmp(at(root), at(child)) >= 0) return;
      wd.swap(at(root), at(child));
      root = child;
    }
  };
  if (n < 2) return;
  for (size_t i = n / 2; i-- > 0;) sift(i, n);
  for (size_t end = n - 1; end > 0; end--) {
    wd.swap(base, at(end));
    sift(0, end);
  }
}

// Three-way quicksort: median of three pivot (second, middle, next-to-last
// element), a partition that gathers pivot-equal elements at both ends and
// then swaps them into the middle, where they are never touched again.
// It recurses into the smaller part and loops over the larger, so the stack
// depth stays below log2(n); once depth levels of partitioning are spent it
// heap-sorts the rest, so no input costs more than O(n log n) comparisons.
// Ranges of at most Small elements are insertion-sorted: 9 for the generic
// entries; callers whose equal elements are indistinguishable may pick more.
template <size_t Small = 9, class Wd, class C> void qsort3(char *base, size_t n, Wd wd, C &cmp, int depth) {
  const size_t w = wd.size();
  while (n > Small) {
    if (depth-- <= 0) {
      heap_sort(base, n, wd, cmp);
      return;
    }
    char *last = base + (n - 1) * w;
    char *second = base + w, *middle = base + (n / 2) * w, *penult = last - w;
    char *big, *small;
    if (cmp(second, middle) > 0)
      big = second, small = middle;
    else
      big = middle, small = second;
    char *pivot;
    if (cmp(big, penult) <= 0)
      pivot = big;
    else
      pivot = cmp(small, penult) > 0 ? small : penult;
    wd.swap(pivot, last);  // the pivot is never the last slot here

    // [base, lw) equal, [lw, u) less, [t, v) greater, [v, end) equal.
    char *u = base, *lw = base, *t = last, *v = last;
    for (;;) {
      while (u < t) {
        int r = cmp(u, last);
        if (r > 0) break;
        if (r == 0) {
          if (u > lw) wd.swap(u, lw);
          lw += w;
        }
        u += w;
      }
      bool crossed = false;
      while (t > u) {
        t -= w;
        if (t == u) break;  // the left scan already found u greater
        int r = cmp(t, last);
        if (r == 0) {
          v -= w;
          if (t < v) wd.swap(t, v);
        } else if (r < 0) {
          wd.swap(u, t);
          u += w;
          crossed = true;
          break;
        }
      }
      if (!crossed) break;
    }
    char *end = base + n * w;
    size_t m = std::min(lw - base, t - lw);
    swap_bytes(base, t - m, m);
    m = std::min(end - v, v - t);
    swap_bytes(t, end - m, m);
    size_t nless = static_cast<size_t>(t - lw) / w;
    size_t nmore = static_cast<size_t>(v - t) / w;
    char *more = end - nmore * w;
    if (nless < nmore) {
      qsort3<Small>(base, nless, wd, cmp, depth);
      base = more, n = nmore;
    } else {
      qsort3<Small>(more, nmore, wd, cmp, depth);
      n = nless;
    }
  }
  insertion_sort(base, n, wd, cmp);
}

template <size_t Small = 9, class Wd, class C> void qsort3_start(char *base, size_t n, Wd wd, C &cmp) {
  qsort3<Small>(base, n, wd, cmp, 2 * floor_log2(n));
}

// Calls f with the width policy that fits width: fixed for 1, 2, 4, 8 and 16
// bytes, generic otherwise.
template <class F> inline void with_width(size_t width, F &&f) {
  switch (width) {
    case 1: f(width_fixed<1>(1)); break;
    case 2: f(width_fixed<2>(2)); break;
    case 4: f(width_fixed<4>(4)); break;
    case 8: f(width_fixed<8>(8)); break;
    case 16: f(width_fixed<16>(16)); break;
    default: f(width_any(width)); break;
  }
}

}  // namespace pl_sort
