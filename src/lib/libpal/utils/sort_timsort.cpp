// Stable merge sort over natural runs with galloping merges, one template
// instantiated for 4-, 8- and 16-byte elements and for any other width.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/utils/sort.h"
#include "libpal/utils/sort_core.h"

using namespace pl_sort;

namespace {

constexpr size_t kMinMerge = 32;      // shorter arrays get one binary insertion sort
constexpr int kMinGallop = 7;         // wins in a row that switch a merge to galloping
constexpr size_t kInitialTmp = 256;   // scratch elements of a large sort before it grows
constexpr int kStackMax = 85;         // run lengths grow at least like Fibonacci numbers

// W is the element width, or 0 for a width known only at run time. Indexes
// count elements; runs are {start, length} pairs on the run stack.
template <size_t W> struct timsort_t {
  char *base;
  size_t count;
  size_t width;
  cmp_proc_r_t cmp;
  void *ctx;
  int min_gallop = kMinGallop;
  char *tmp = nullptr;
  size_t tmp_cap = 0;
  int stack_size = 0;
  struct run_t {
    size_t base, len;
  } stack[kStackMax];

  timsort_t(char *b, size_t n, size_t wd, cmp_proc_r_t c, void *x)
      : base(b), count(n), width(wd), cmp(c), ctx(x) {}

  size_t w() const { return W ? W : width; }
  char *at(size_t i) const { return base + i * w(); }
  int less(const char *a, const char *b) const { return cmp(a, b, ctx) < 0; }
  void copy(char *dst, const char *src, size_t n) const { memcpy(dst, src, n * w()); }
  void move(char *dst, const char *src, size_t n) const { memmove(dst, src, n * w()); }
  void copy1(char *dst, const char *src) const { memcpy(dst, src, w()); }

  void reverse(size_t lo, size_t hi) {
    char *a = at(lo), *b = at(hi - 1);
    for (; a < b; a += w(), b -= w()) swap_bytes(a, b, w());
  }

  // Length of the run at lo; a strictly descending run is reversed, so that
  // reversing keeps equal elements in their order.
  size_t count_run(size_t lo, size_t n) {
    if (n == 1) return 1;
    size_t hi = lo + 2, end = lo + n;
    if (less(at(lo + 1), at(lo))) {
      while (hi < end && less(at(hi), at(hi - 1))) hi++;
      reverse(lo, hi);
    } else {
      while (hi < end && !less(at(hi), at(hi - 1))) hi++;
    }
    return hi - lo;
  }

  // Sorts [lo, hi) whose prefix [lo, start) is sorted: each further element
  // goes after every element that does not compare greater than it.
  void binary_insertion(size_t lo, size_t hi, size_t start) {
    if (start == lo) start++;
    for (; start < hi; start++) {
      const char *pivot = at(start);
      size_t left = lo, right = start;
      while (left < right) {
        size_t mid = left + (right - left) / 2;
        if (less(pivot, at(mid)))
          right = mid;
        else
          left = mid + 1;
      }
      if (left == start) continue;
      if constexpr (W != 0) {
        unsigned char t[W];
        memcpy(t, pivot, W);
        move(at(left + 1), at(left), start - left);
        memcpy(at(left), t, W);
      } else {
        std::rotate(at(left), at(start), at(start) + w());
      }
    }
  }

  static size_t min_run_length(size_t n) {
    size_t r = 0;
    while (n >= kMinMerge) {
      r |= n & 1;
      n >>= 1;
    }
    return n + r;
  }

  // Number of elements of run [run, run+len) that order strictly before key,
  // probing from hint outward in steps of 1, 3, 7, ... and then halving.
  size_t gallop_left(const char *key, const char *run, size_t len, size_t hint) const {
    ptrdiff_t last = 0, ofs = 1;
    const ptrdiff_t h = static_cast<ptrdiff_t>(hint), n = static_cast<ptrdiff_t>(len);
    auto elem = [&](ptrdiff_t i) { return run + static_cast<size_t>(i) * w(); };
    if (less(elem(h), key)) {  // key > run[hint]: gallop right
      const ptrdiff_t max = n - h;
      while (ofs < max && less(elem(h + ofs), key)) {
        last = ofs;
        ofs = (ofs << 1) + 1;
      }
      if (ofs > max) ofs = max;
      last += h;
      ofs += h;
    } else {  // key <= run[hint]: gallop left
      const ptrdiff_t max = h + 1;
      while (ofs < max && !less(elem(h - ofs), key)) {
        last = ofs;
        ofs = (ofs << 1) + 1;
      }
      if (ofs > max) ofs = max;
      ptrdiff_t t = last;
      last = h - ofs;
      ofs = h - t;
    }
    // run[last] < key <= run[ofs]
    last++;
    while (last < ofs) {
      ptrdiff_t m = last + (ofs - last) / 2;
      if (less(elem(m), key))
        last = m + 1;
      else
        ofs = m;
    }
    return static_cast<size_t>(ofs);
  }

  // Number of elements of the run that do not order after key.
  size_t gallop_right(const char *key, const char *run, size_t len, size_t hint) const {
    ptrdiff_t last = 0, ofs = 1;
    const ptrdiff_t h = static_cast<ptrdiff_t>(hint), n = static_cast<ptrdiff_t>(len);
    auto elem = [&](ptrdiff_t i) { return run + static_cast<size_t>(i) * w(); };
    if (less(key, elem(h))) {  // key < run[hint]: gallop left
      const ptrdiff_t max = h + 1;
      while (ofs < max && less(key, elem(h - ofs))) {
        last = ofs;
        ofs = (ofs << 1) + 1;
      }
      if (ofs > max) ofs = max;
      ptrdiff_t t = last;
      last = h - ofs;
      ofs = h - t;
    } else {  // run[hint] <= key: gallop right
      const ptrdiff_t max = n - h;
      while (ofs < max && !less(key, elem(h + ofs))) {
        last = ofs;
        ofs = (ofs << 1) + 1;
      }
      if (ofs > max) ofs = max;
      last += h;
      ofs += h;
    }
    // run[last] <= key < run[ofs]
    last++;
    while (last < ofs) {
      ptrdiff_t m = last + (ofs - last) / 2;
      if (less(key, elem(m)))
        ofs = m;
      else
        last = m + 1;
    }
    return static_cast<size_t>(ofs);
  }

  // Scratch room for m elements: the next power of two above m, capped at
  // half the array, which is the most any merge needs.
  bool ensure_tmp(size_t m) {
    if (tmp_cap >= m) return true;
    size_t size = m;
    for (size_t s = 1; s < sizeof(size_t) * 8; s <<= 1) size |= size >> s;
    size++;
    if (size == 0)
      size = m;
    else if (size > count / 2)
      size = count / 2 > m ? count / 2 : m;
    os_free(tmp);
    tmp = static_cast<char *>(os_malloc(size * w()));
    tmp_cap = tmp ? size : 0;
    return tmp != nullptr;
  }

  // Merges run A = [b1, b1+l1) with B = [b2, b2+l2) where b2 = b1 + l1,
  // l1 <= l2, A's first and B's last element already proved in place.
  // A goes to the scratch and the merge fills forward; ties take A first.
  int merge_lo(size_t b1, size_t l1, size_t b2, size_t l2) {
    if (!ensure_tmp(l1)) return -1;
    copy(tmp, at(b1), l1);
    const size_t ws = w();
    char *c1 = tmp;          // next of A (scratch)
    char *c2 = at(b2);       // next of B
    char *dest = at(b1);
    copy1(dest, c2);
    dest += ws, c2 += ws;
    if (--l2 == 0) {
      copy(dest, c1, l1);
      return 0;
    }
    if (l1 == 1) {
      move(dest, c2, l2);
      copy1(dest + l2 * ws, c1);
      return 0;
    }
    int mg = min_gallop;
    for (;;) {
      size_t n1 = 0, n2 = 0;  // wins in a row of A and of B
      do {
        if (less(c2, c1)) {
          copy1(dest, c2);
          dest += ws, c2 += ws;
          n2++, n1 = 0;
          if (--l2 == 0) goto done;
        } else {
          copy1(dest, c1);
          dest += ws, c1 += ws;
          n1++, n2 = 0;
          if (--l1 == 1) goto done;
        }
      } while ((n1 | n2) < static_cast<size_t>(mg));
      do {
        n1 = gallop_right(c2, c1, l1, 0);
        if (n1 != 0) {
          copy(dest, c1, n1);
          dest += n1 * ws, c1 += n1 * ws;
          l1 -= n1;
          if (l1 <= 1) goto done;
        }
        copy1(dest, c2);
        dest += ws, c2 += ws;
        if (--l2 == 0) goto done;
        n2 = gallop_left(c1, c2, l2, 0);
        if (n2 != 0) {
          move(dest, c2, n2);
          dest += n2 * ws, c2 += n2 * ws;
          l2 -= n2;
          if (l2 == 0) goto done;
        }
        copy1(dest, c1);
        dest += ws, c1 += ws;
        if (--l1 == 1) goto done;
        if (mg > 0) mg--;
      } while (n1 >= static_cast<size_t>(kMinGallop) || n2 >= static_cast<size_t>(kMinGallop));
      mg += 2;
    }
  done:
    min_gallop = mg < 1 ? 1 : mg;
    if (l1 == 1) {
      move(dest, c2, l2);
      copy1(dest + l2 * ws, c1);
    } else if (l1 == 0) {
      errno = EINVAL;  // A emptied before B: the comparator contradicts itself
      return -1;
    } else {
      copy(dest, c1, l1);
    }
    return 0;
  }

  // The mirror of merge_lo for l1 > l2: B goes to the scratch and the merge
  // fills backward from B's end; ties take B first.
  int merge_hi(size_t b1, size_t l1, size_t b2, size_t l2) {
    if (!ensure_tmp(l2)) return -1;
    copy(tmp, at(b2), l2);
    const size_t ws = w();
    // Cursors point at the last unmerged element of each side.
    char *c1 = at(b1 + l1 - 1);
    char *c2 = tmp + (l2 - 1) * ws;
    char *dest = at(b2 + l2 - 1);
    copy1(dest, c1);
    dest -= ws, c1 -= ws;
    if (--l1 == 0) {
      copy(dest - (l2 - 1) * ws, tmp, l2);
      return 0;
    }
    if (l2 == 1) {
      dest -= l1 * ws, c1 -= l1 * ws;
      move(dest + ws, c1 + ws, l1);
      copy1(dest, c2);
      return 0;
    }
    int mg = min_gallop;
    for (;;) {
      size_t n1 = 0, n2 = 0;
      do {
        if (less(c2, c1)) {
          copy1(dest, c1);
          dest -= ws, c1 -= ws;
          n1++, n2 = 0;
          if (--l1 == 0) goto done;
        } else {
          copy1(dest, c2);
          dest -= ws, c2 -= ws;
          n2++, n1 = 0;
          if (--l2 == 1) goto done;
        }
      } while ((n1 | n2) < static_cast<size_t>(mg));
      do {
        n1 = l1 - gallop_right(c2, at(b1), l1, l1 - 1);
        if (n1 != 0) {
          dest -= n1 * ws, c1 -= n1 * ws;
          l1 -= n1;
          move(dest + ws, c1 + ws, n1);
          if (l1 == 0) goto done;
        }
        copy1(dest, c2);
        dest -= ws, c2 -= ws;
        if (--l2 == 1) goto done;
        n2 = l2 - gallop_left(c1, tmp, l2, l2 - 1);
        if (n2 != 0) {
          dest -= n2 * ws, c2 -= n2 * ws;
          l2 -= n2;
          copy(dest + ws, c2 + ws, n2);
          if (l2 <= 1) goto done;
        }
        copy1(dest, c1);
        dest -= ws, c1 -= ws;
        if (--l1 == 0) goto done;
        if (mg > 0) mg--;
      } while (n1 >= static_cast<size_t>(kMinGallop) || n2 >= static_cast<size_t>(kMinGallop));
      mg += 2;
    }
  done:
    min_gallop = mg < 1 ? 1 : mg;
    if (l2 == 1) {
      dest -= l1 * ws, c1 -= l1 * ws;
      move(dest + ws, c1 + ws, l1);
      copy1(dest, c2);
    } else if (l2 == 0) {
      errno = EINVAL;  // B emptied before A: the comparator contradicts itself
      return -1;
    } else {
      copy(dest - (l2 - 1) * ws, tmp, l2);
    }
    return 0;
  }

  // Merges the runs at stack entries i and i + 1.
  int merge_at(int i) {
    size_t b1 = stack[i].base, l1 = stack[i].len;
    size_t b2 = stack[i + 1].base, l2 = stack[i + 1].len;
    stack[i].len = l1 + l2;
    if (i == stack_size - 3) stack[i + 1] = stack[i + 2];
    stack_size--;
    // Elements of A that order before B's head, and of B after A's tail,
    // are in place already.
    size_t k = gallop_right(at(b2), at(b1), l1, 0);
    b1 += k;
    l1 -= k;
    if (l1 == 0) return 0;
    l2 = gallop_left(at(b1 + l1 - 1), at(b2), l2, l2 - 1);
    if (l2 == 0) return 0;
    return l1 <= l2 ? merge_lo(b1, l1, b2, l2) : merge_hi(b1, l1, b2, l2);
  }

  // Keeps the run lengths decreasing faster than Fibonacci numbers from the
  // bottom of the stack up, which bounds the stack and balances the merges.
  int merge_collapse() {
    while (stack_size > 1) {
      int n = stack_size - 2;
      auto len = [&](int i) { return stack[i].len; };
      if ((n > 0 && len(n - 1) <= len(n) + len(n + 1)) || (n > 1 && len(n - 2) <= len(n - 1) + len(n))) {
        if (len(n - 1) < len(n + 1)) n--;
      } else if (len(n) > len(n + 1)) {
        break;
      }
      if (merge_at(n) < 0) return -1;
    }
    return 0;
  }

  int merge_force_collapse() {
    while (stack_size > 1) {
      int n = stack_size - 2;
      if (n > 0 && stack[n - 1].len < stack[n + 1].len) n--;
      if (merge_at(n) < 0) return -1;
    }
    return 0;
  }

  int sort() {
    size_t min_run = min_run_length(count);
    size_t lo = 0, left = count;
    do {
      size_t run = count_run(lo, left);
      if (run < min_run) {
        size_t force = left < min_run ? left : min_run;
        binary_insertion(lo, lo + force, lo + run);
        run = force;
      }
      if (stack_size == kStackMax) return -1;  // unreachable while the collapse rule holds
      stack[stack_size++] = {lo, run};
      if (merge_collapse() < 0) return -1;
      lo += run;
      left -= run;
    } while (left != 0);
    return merge_force_collapse();
  }
};

template <size_t W> int timsort_run(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx) {
  PL_ASSERT(cmp != nullptr && (base != nullptr || count == 0));
  if (count < 2 || width == 0) return 0;
  timsort_t<W> ts(static_cast<char *>(base), count, width, cmp, ctx);
  if (count < kMinMerge) {
    size_t run = ts.count_run(0, count);
    ts.binary_insertion(0, count, run);
    return 0;
  }
  size_t cap = count < 2 * kInitialTmp ? count / 2 : kInitialTmp;
  ts.tmp = static_cast<char *>(os_malloc(cap * ts.w()));
  if (ts.tmp == nullptr) return -1;
  ts.tmp_cap = cap;
  int r = ts.sort();
  os_free(ts.tmp);
  return r;
}

}  // namespace

int pl_timsort_w4(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx) {
  PL_ASSERT_RET(width == 4, -1);
  return timsort_run<4>(base, count, 4, cmp, ctx);
}
int pl_timsort_w8(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx) {
  PL_ASSERT_RET(width == 8, -1);
  return timsort_run<8>(base, count, 8, cmp, ctx);
}
int pl_timsort_w16(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx) {
  PL_ASSERT_RET(width == 16, -1);
  return timsort_run<16>(base, count, 16, cmp, ctx);
}
int pl_timsort_any(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx) {
  return timsort_run<0>(base, count, width, cmp, ctx);
}

int pl_timsort(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx) {
  switch (width) {
    case 4: return pl_timsort_w4(base, count, width, cmp, ctx);
    case 8: return pl_timsort_w8(base, count, width, cmp, ctx);
    case 16: return pl_timsort_w16(base, count, width, cmp, ctx);
    default: return pl_timsort_any(base, count, width, cmp, ctx);
  }
}
