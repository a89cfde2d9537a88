// Typed dynamic arrays: one record, six element families (char, u16, int,
// u32, u64, pointer) with the same sixteen operations each.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libpal/utils/cmp.h"

// data holds capacity + 1 slots; every slot from count up to and including
// capacity is zero, so there is always a zero element after the last one and
// a pointer array is also a null-ended list. The array owns its storage only,
// never the elements. Growth doubles the capacity (8, 16, 32 ... from the
// default); capacities stay at most INT_MAX so every index fits an int.
// No lock inside: one thread at a time, or the caller's lock.
struct array_t {
  void *data;
  uint32_t count;
  uint32_t capacity;
};

// The elements as a typed vector, for C++ callers.
template <class T> inline T *array_items(const array_t *a) { return static_cast<T *>(a->data); }

// Each family (prefix array_char_, _u16_, _int_, _u32_, _u64_, _ptr_):
//   _new(capacity)            capacity 0 means 8; null when memory runs out
//   _push(a, v)               0; -1 when the storage cannot grow (a unchanged)
//   _insert(a, index, v)      0; -1 when index > count or no room; index == count appends
//   _remove_at(a, index)      index -1 is the last; 0, also on an empty array; -1 when index >= count
//   _remove_range(a, i, n)    n -1 (or more than is left) removes up to the end; 0, also on an
//                             empty array; -1 when i >= count
//   _remove(a, v)             index of the first equal element, now removed; -1 when none
//   _find(a, v) / _count(a, v) first equal index or -1 / number of equal elements
//   _free(a)                  releases storage and record (not the elements); null is ignored
//   _clear(a)                 0; count 0, capacity and storage kept
//   _sort(a, desc)            ascending, or descending when desc is non-zero; 0
//   _is_sorted(a)             0 unsorted, 1 all equal (or < 2 elements), 2 ascending, 3 descending
//   _reverse(a)               reverses in place
//   _unique(a)                0; drops runs of adjacent equal elements, keeping the first
//   _bsearch(a, v)            on an ascending array: index of an equal element or -1
//   _get(a, index, out)       0 and *out = element; -1 when index is out of range
// Equality is plain comparison of the elements; order is signed for char and
// int, unsigned for the others (pointers by address). Every mutation keeps the
// zero slots behind the last element.

array_t *array_char_new(uint32_t capacity);
int array_char_push(array_t *a, char value);
int array_char_insert(array_t *a, int index, char value);
int array_char_remove_at(array_t *a, int index);
int array_char_remove_range(array_t *a, int index, int n);
int array_char_remove(array_t *a, char value);
int array_char_find(const array_t *a, char value);
int array_char_count(const array_t *a, char value);
void array_char_free(array_t *a);
int array_char_clear(array_t *a);
int array_char_sort(array_t *a, int desc);
int array_char_is_sorted(const array_t *a);
void array_char_reverse(array_t *a);
int array_char_unique(array_t *a);
int array_char_bsearch(const array_t *a, char value);
int array_char_get(const array_t *a, int index, char *out);

array_t *array_u16_new(uint32_t capacity);
int array_u16_push(array_t *a, uint16_t value);
int array_u16_insert(array_t *a, int index, uint16_t value);
int array_u16_remove_at(array_t *a, int index);
int array_u16_remove_range(array_t *a, int index, int n);
int array_u16_remove(array_t *a, uint16_t value);
int array_u16_find(const array_t *a, uint16_t value);
int array_u16_count(const array_t *a, uint16_t value);
void array_u16_free(array_t *a);
int array_u16_clear(array_t *a);
int array_u16_sort(array_t *a, int desc);
int array_u16_is_sorted(const array_t *a);
void array_u16_reverse(array_t *a);
int array_u16_unique(array_t *a);
int array_u16_bsearch(const array_t *a, uint16_t value);
int array_u16_get(const array_t *a, int index, uint16_t *out);

array_t *array_int_new(uint32_t capacity);
int array_int_push(array_t *a, int value);
int array_int_insert(array_t *a, int index, int value);
int array_int_remove_at(array_t *a, int index);
int array_int_remove_range(array_t *a, int index, int n);
int array_int_remove(array_t *a, int value);
int array_int_find(const array_t *a, int value);
int array_int_count(const array_t *a, int value);
void array_int_free(array_t *a);
int array_int_clear(array_t *a);
int array_int_sort(array_t *a, int desc);
int array_int_is_sorted(const array_t *a);
void array_int_reverse(array_t *a);
int array_int_unique(array_t *a);
int array_int_bsearch(const array_t *a, int value);
int array_int_get(const array_t *a, int index, int *out);

array_t *array_u32_new(uint32_t capacity);
int array_u32_push(array_t *a, uint32_t value);
int array_u32_insert(array_t *a, int index, uint32_t value);
int array_u32_remove_at(array_t *a, int index);
int array_u32_remove_range(array_t *a, int index, int n);
int array_u32_remove(array_t *a, uint32_t value);
int array_u32_find(const array_t *a, uint32_t value);
int array_u32_count(const array_t *a, uint32_t value);
void array_u32_free(array_t *a);
int array_u32_clear(array_t *a);
int array_u32_sort(array_t *a, int desc);
int array_u32_is_sorted(const array_t *a);
void array_u32_reverse(array_t *a);
int array_u32_unique(array_t *a);
int array_u32_bsearch(const array_t *a, uint32_t value);
int array_u32_get(const array_t *a, int index, uint32_t *out);

array_t *array_u64_new(uint32_t capacity);
int array_u64_push(array_t *a, uint64_t value);
int array_u64_insert(array_t *a, int index, uint64_t value);
int array_u64_remove_at(array_t *a, int index);
int array_u64_remove_range(array_t *a, int index, int n);
int array_u64_remove(array_t *a, uint64_t value);
int array_u64_find(const array_t *a, uint64_t value);
int array_u64_count(const array_t *a, uint64_t value);
void array_u64_free(array_t *a);
int array_u64_clear(array_t *a);
int array_u64_sort(array_t *a, int desc);
int array_u64_is_sorted(const array_t *a);
void array_u64_reverse(array_t *a);
int array_u64_unique(array_t *a);
int array_u64_bsearch(const array_t *a, uint64_t value);
int array_u64_get(const array_t *a, int index, uint64_t *out);

array_t *array_ptr_new(uint32_t capacity);
int array_ptr_push(array_t *a, void *value);
int array_ptr_insert(array_t *a, int index, void *value);
int array_ptr_remove_at(array_t *a, int index);
int array_ptr_remove_range(array_t *a, int index, int n);
int array_ptr_remove(array_t *a, const void *value);
int array_ptr_find(const array_t *a, const void *value);
int array_ptr_count(const array_t *a, const void *value);
void array_ptr_free(array_t *a);
int array_ptr_clear(array_t *a);
int array_ptr_sort(array_t *a, int desc);
int array_ptr_is_sorted(const array_t *a);
void array_ptr_reverse(array_t *a);
int array_ptr_unique(array_t *a);
int array_ptr_bsearch(const array_t *a, const void *value);
int array_ptr_get(const array_t *a, int index, void **out);

// Sorts a pointer array with the caller's comparator of two element pointers
// (each a pointer to a pointer); 0.
int array_ptr_sort_by(array_t *a, cmp_proc_t cmp);

// First index of value among the n ints of v, or -1.
int int_array_index(const int *v, int n, int value);
