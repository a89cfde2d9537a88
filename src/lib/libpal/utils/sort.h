// Sorting of fixed-width element arrays in place (four algorithms chosen by
// type), the order test, the in-place duplicate remover and the uniqueness test.
#pragma once
#include <cstddef>

#include "libpal/utils/cmp.h"

// Algorithms of pl_qsort_r.
enum : int {
  PL_QSORT_SYSTEM = 0,  // the C library's qsort_r
  PL_QSORT_3WAY = 1,    // three-way quicksort (the default of pl_qsort)
  PL_QSORT_MED3 = 2,    // median-of-three quicksort with an explicit stack
  PL_QSORT_TIMSORT = 3, // stable merge sort over natural runs
};

// Sorts count elements of width bytes at base with the algorithm type; the
// comparator gets pointers to two elements and ctx. Returns 0; the timsort
// returns -1 when its scratch buffer cannot be had, or with errno EINVAL when
// the comparator proves inconsistent (the array then holds a permutation of
// its elements). Another type logs "type=%d invalid type" at crit level and
// ends the process.
int pl_qsort_r(int type, void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx);
// The three-way quicksort with a plain comparator, or with one taking ctx.
int pl_qsort(void *base, size_t count, size_t width, cmp_proc_t cmp);
int pl_qsort_ctx(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx);

// The algorithms themselves. The quicksorts never fail, use no heap and keep
// their depth logarithmic on any input; the three-way one falls back to a
// heap sort on inputs that defeat its pivots.
int pl_qsort_3way(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx);
int pl_qsort_med3(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx);
// Stable; pl_timsort picks the copy specialised for the width.
int pl_timsort(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx);
int pl_timsort_w4(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx);
int pl_timsort_w8(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx);
int pl_timsort_w16(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx);
int pl_timsort_any(void *base, size_t count, size_t width, cmp_proc_r_t cmp, void *ctx);

// Order test over neighbours: 0 unsorted (stops at the first pair that makes
// it so), 1 all equal (also for 0 or 1 elements), 2 ascending, 3 descending.
int pl_is_sorted(const void *base, size_t count, size_t width, cmp_proc_t cmp);
// For a sorted array: moves the first element of each run of equal neighbours
// to the front, in order, and returns their number; the removed duplicates
// end up behind them (from the result up to count), none is overwritten.
size_t pl_unique(void *base, size_t count, size_t width, cmp_proc_t cmp);
// 1 when no two elements compare equal (the array itself is not reordered),
// else 0; -1 when the sorted copy cannot be allocated.
int pl_is_unique(const void *base, size_t count, size_t width, cmp_proc_t cmp);
