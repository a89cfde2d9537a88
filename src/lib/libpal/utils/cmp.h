// Comparators selected by value type code, string-array mode or caller, and
// the generic searches (binary, linear, counting) over fixed-width elements.
#pragma once
#include <cstddef>

#include "libpal/value/value_type.h"

// A comparator of two operands: negative when a orders before b, 0 when equal,
// positive when after. Every comparator here answers exactly -1, 0 or 1, except
// the ascending string ones, which pass strcmp's result on.
//
// Value forms (even codes) receive the values themselves in the pointer-sized
// arguments: cmp_int((const void *)(intptr_t)5, ...), cmp_str("a", "b").
// Pointer forms (odd codes) receive pointers to the values, as sorts do.
using cmp_proc_t = int (*)(const void *a, const void *b);

// A comparator with context: what the sort and search cores call.
using cmp_proc_r_t = int (*)(const void *a, const void *b, void *ctx);

// A find comparator is a cmp_proc_t called as (key, pointer to element): the
// key travels by value in the first argument (a string pointer for the string
// forms, else the number widened to 64 bits), the element by pointer.

// Strings (code 28) and pointers to string pointers (29). A null string orders
// before every text.
int cmp_str(const void *a, const void *b);
int cmp_str_desc(const void *a, const void *b);
int cmp_pstr(const void *a, const void *b);
int cmp_pstr_desc(const void *a, const void *b);
// Pointers to records whose first field is a string.
int cmp_pobj_str(const void *a, const void *b);
int cmp_pobj_str_desc(const void *a, const void *b);

// Chars compared signed (16) and pointers to them (17).
int cmp_char(const void *a, const void *b);
int cmp_char_desc(const void *a, const void *b);
int cmp_pchar(const void *a, const void *b);
int cmp_pchar_desc(const void *a, const void *b);

// ints (22) and pointers to ints (23).
int cmp_int(const void *a, const void *b);
int cmp_int_desc(const void *a, const void *b);
int cmp_pint(const void *a, const void *b);
int cmp_pint_desc(const void *a, const void *b);

// Unsigned 64-bit values (14) and pointers to them (15).
int cmp_uint64(const void *a, const void *b);
int cmp_uint64_desc(const void *a, const void *b);
int cmp_puint64(const void *a, const void *b);
int cmp_puint64_desc(const void *a, const void *b);

// Signed 64-bit values and pointers to them (no table row).
int cmp_int64(const void *a, const void *b);
int cmp_int64_desc(const void *a, const void *b);
int cmp_pint64(const void *a, const void *b);
int cmp_pint64_desc(const void *a, const void *b);

// Pointer-sized unsigned values (24) and pointers to them (25).
int cmp_ptr(const void *a, const void *b);
int cmp_ptr_desc(const void *a, const void *b);
int cmp_pptr(const void *a, const void *b);
int cmp_pptr_desc(const void *a, const void *b);

// Pointers to doubles: 0 equal, 1 greater, -1 smaller or unordered (NaN).
int cmp_double(const void *a, const void *b);

// Find comparators (key by value, element by pointer).
int cmp2_pstr(const void *key, const void *elem);      // strcmp(key, *elem)
int cmp2_pchar(const void *key, const void *elem);     // char key
int cmp2_pint(const void *key, const void *elem);      // int key
int cmp2_puint64(const void *key, const void *elem);   // 64-bit key, logs at debug level
int cmp2_pptr(const void *key, const void *elem);      // pointer-sized key
int cmp2_pint64(const void *key, const void *elem);    // 64-bit key, signed element
int cmp2_pobj_str(const void *key, const void *elem);  // strcmp(key, first field of **elem)

// Lookups. A code or mode without a row logs "... not support" with the stack
// and yields null; the caller must then neither sort nor search.
cmp_proc_t cmp_val_get_proc(int code, int desc);
cmp_proc_t cmp2_val_get_find_proc(int code);
// String-array modes: 0x1 or 0x2 strings, 0x4 pointers, 0x8 records with a
// leading string, tested in that order; a given comparator wins.
cmp_proc_t cmp_array_get_proc(unsigned mode, cmp_proc_t cmp, int desc);
// The AVL tree's key comparator: the given one, else cmp_str for string keys
// (flag bits 0x3), else cmp_ptr.
cmp_proc_t cmp_default_proc(unsigned flags, cmp_proc_t cmp);

constexpr int cmp_sign(long long x) { return (x > 0) - (x < 0); }

// Adapter: calls the plain comparator passed as the context with (a, b).
int cmp2_call_proc(const void *a, const void *b, void *proc);

// Searches over count elements of width bytes; the comparator is called as
// (key, element pointer[, ctx]). Binary search needs the elements sorted
// ascending by it and returns the index of an equal element (whichever the
// halving meets first) or -1; find returns the first equal index or -1;
// count the number of equal elements. Counts above INT_MAX are refused (-1).
int cmp2_bsearch_r(const void *key, const void *base, size_t count, size_t width, cmp_proc_r_t cmp,
                   void *ctx);
int cmp2_bsearch(const void *key, const void *base, size_t count, size_t width, cmp_proc_t cmp);
int cmp2_find_r(const void *key, const void *base, size_t count, size_t width, cmp_proc_r_t cmp,
                void *ctx);
int cmp2_find(const void *key, const void *base, size_t count, size_t width, cmp_proc_t cmp);
int cmp2_count_r(const void *key, const void *base, size_t count, size_t width, cmp_proc_r_t cmp,
                 void *ctx);
int cmp2_count(const void *key, const void *base, size_t count, size_t width, cmp_proc_t cmp);
