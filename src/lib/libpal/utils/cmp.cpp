// Comparators by value type, their lookup tables and the generic searches.
// One template per operand shape serves every numeric type.
#include "libpal/utils/cmp.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/utils/cmp_core.h"
#include "liblog/log2.h"

using namespace pl_cmp;

namespace {

// Value forms: both operands travel in the argument words.
template <class T> int val_asc(const void *a, const void *b) {
  return three_way(from_word<T>(a), from_word<T>(b));
}
// Descending order comes from swapping the operands rather than negating a result: for a = 3 and b
// = 5 the comparison made is 5 against 3, so 5 sorts first.
template <class T> int val_desc(const void *a, const void *b) {
  return three_way(from_word<T>(b), from_word<T>(a));
}
// Pointer forms: both operands are read through the arguments.
template <class T> int ptr_asc(const void *a, const void *b) { return three_way(load<T>(a), load<T>(b)); }
template <class T> int ptr_desc(const void *a, const void *b) { return three_way(load<T>(b), load<T>(a)); }
// Find form: the key in the word, the element through the pointer.
template <class T> int find_val(const void *key, const void *elem) {
  return three_way(from_word<T>(key), load<T>(elem));
}

// strcmp with a null text ordered first, so a stray null never crashes a sort.
inline int str_order(const char *a, const char *b) {
  // With a null on either side the two tests subtract as 0 or 1: null against text gives 0 - 1 =
  // -1, text against null gives 1, and two nulls give 0. strcmp is reached only with two real
  // strings.
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  return strcmp(a, b);
}
inline const char *deref_str(const void *p) { return load<const char *>(p); }
// Element = pointer to a record whose first field is a string.
inline const char *deref_obj_str(const void *p) {
  // Two loads are needed: the first takes the record's address out of the array slot, the second
  // takes the string pointer from the start of that record. A null record yields a null text, so
  // it ranks equal to a record whose string is null, and both come first.
  const void *rec = load<const void *>(p);
  return rec ? load<const char *>(rec) : nullptr;
}

struct cmp_row_t {
  int code;
  cmp_proc_t proc;
};

// This table and kDescending must list the same codes. A code added to one alone would make
// cmp_val_get_proc succeed in one direction and return null in the other.
constexpr cmp_row_t kAscending[] = {
    {VALUE_TYPE_STRING, cmp_str},      {VALUE_TYPE_STRING_PTR, cmp_pstr}, {VALUE_TYPE_CHAR, cmp_char},
    {VALUE_TYPE_CHAR_PTR, cmp_pchar},  {VALUE_TYPE_INT, cmp_int},         {VALUE_TYPE_INT_PTR, cmp_pint},
    {VALUE_TYPE_U64, cmp_uint64},      {VALUE_TYPE_U64_PTR, cmp_puint64}, {VALUE_TYPE_UPTR, cmp_ptr},
    {VALUE_TYPE_UPTR_PTR, cmp_pptr},
};
constexpr cmp_row_t kDescending[] = {
    {VALUE_TYPE_STRING, cmp_str_desc},     {VALUE_TYPE_STRING_PTR, cmp_pstr_desc},
    {VALUE_TYPE_CHAR, cmp_char_desc},      {VALUE_TYPE_CHAR_PTR, cmp_pchar_desc},
    {VALUE_TYPE_INT, cmp_int_desc},        {VALUE_TYPE_INT_PTR, cmp_pint_desc},
    {VALUE_TYPE_U64, cmp_uint64_desc},     {VALUE_TYPE_U64_PTR, cmp_puint64_desc},
    {VALUE_TYPE_UPTR, cmp_ptr_desc},       {VALUE_TYPE_UPTR_PTR, cmp_pptr_desc},
};
// Only the pointer codes have a row, because a find comparator reads the element through its
// address. A plain code such as VALUE_TYPE_INT therefore ends in the error path of table_get.
constexpr cmp_row_t kFind[] = {
    {VALUE_TYPE_STRING_PTR, cmp2_pstr}, {VALUE_TYPE_CHAR_PTR, cmp2_pchar}, {VALUE_TYPE_INT_PTR, cmp2_pint},
    {VALUE_TYPE_U64_PTR, cmp2_puint64}, {VALUE_TYPE_UPTR_PTR, cmp2_pptr},
};

// A linear scan; N is deduced from the table, so adding a row needs no other change. An unknown
// code is logged with a stack dump and gives null, which the caller must test before calling
// through the result.
template <size_t N> cmp_proc_t table_get(const cmp_row_t (&rows)[N], int code) {
  for (const cmp_row_t &r : rows)
    if (r.code == code) return r.proc;
  PL_LOG(LOG_LV_ERR, "pal", "val_type=%d not support\n", code);
  pl_dump_stack();
  return nullptr;
}

// Counts up to INT_MAX keep every index representable in the int result.
inline bool count_ok(size_t count) { return count <= static_cast<size_t>(INT_MAX); }

}  // namespace

// The arguments are the strings themselves here, while cmp_pstr takes the addresses of slots
// holding string pointers, as when sorting an array of strings. Mixing the two would read
// characters as pointers.
int cmp_str(const void *a, const void *b) {
  return str_order(static_cast<const char *>(a), static_cast<const char *>(b));
}
// strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 before the minus: -7
// becomes -1 and then 1. Negating the raw value could overflow for INT_MIN.
int cmp_str_desc(const void *a, const void *b) { return -cmp_sign(cmp_str(a, b)); }
int cmp_pstr(const void *a, const void *b) { return str_order(deref_str(a), deref_str(b)); }
int cmp_pstr_desc(const void *a, const void *b) { return -cmp_sign(cmp_pstr(a, b)); }
int cmp_pobj_str(const void *a, const void *b) { return str_order(deref_obj_str(a), deref_obj_str(b)); }
int cmp_pobj_str_desc(const void *a, const void *b) { return -cmp_sign(cmp_pobj_str(a, b)); }

// Whether plain char is signed depends on the platform; naming signed char fixes the order, so
// byte 0x80 counts as -128 and sorts before 0.
int cmp_char(const void *a, const void *b) { return val_asc<signed char>(a, b); }
int cmp_char_desc(const void *a, const void *b) { return val_desc<signed char>(a, b); }
int cmp_pchar(const void *a, const void *b) { return ptr_asc<signed char>(a, b); }
int cmp_pchar_desc(const void *a, const void *b) { return ptr_desc<signed char>(a, b); }

int cmp_int(const void *a, const void *b) { return val_asc<int>(a, b); }
int cmp_int_desc(const void *a, const void *b) { return val_desc<int>(a, b); }
int cmp_pint(const void *a, const void *b) { return ptr_asc<int>(a, b); }
int cmp_pint_desc(const void *a, const void *b) { return ptr_desc<int>(a, b); }

// Signedness is the whole difference from cmp_int64: a word with all bits set is the largest value
// here but -1 there.
int cmp_uint64(const void *a, const void *b) { return val_asc<uint64_t>(a, b); }
int cmp_uint64_desc(const void *a, const void *b) { return val_desc<uint64_t>(a, b); }
int cmp_puint64(const void *a, const void *b) { return ptr_asc<uint64_t>(a, b); }
int cmp_puint64_desc(const void *a, const void *b) { return ptr_desc<uint64_t>(a, b); }

int cmp_int64(const void *a, const void *b) { return val_asc<int64_t>(a, b); }
int cmp_int64_desc(const void *a, const void *b) { return val_desc<int64_t>(a, b); }
int cmp_pint64(const void *a, const void *b) { return ptr_asc<int64_t>(a, b); }
int cmp_pint64_desc(const void *a, const void *b) { return ptr_desc<int64_t>(a, b); }

// Addresses are compared as integers because C++ leaves the order of unrelated pointers
// unspecified.
int cmp_ptr(const void *a, const void *b) { return val_asc<uintptr_t>(a, b); }
int cmp_ptr_desc(const void *a, const void *b) { return val_desc<uintptr_t>(a, b); }
int cmp_pptr(const void *a, const void *b) { return ptr_asc<uintptr_t>(a, b); }
int cmp_pptr_desc(const void *a, const void *b) { return ptr_desc<uintptr_t>(a, b); }

// Both operands are read through pointers; doubles have no form that travels in the argument word.
// Equality is tested first, so 0.0 and -0.0 count as equal.
int cmp_double(const void *a, const void *b) {
  double x = load<double>(a), y = load<double>(b);
  if (x == y) return 0;
  return x > y ? 1 : -1;
}

// The two sides differ in shape: key is the text itself, elem the address of a slot holding a text
// pointer. The arguments cannot be exchanged, so this does not serve as a sort comparator.
int cmp2_pstr(const void *key, const void *elem) {
  return str_order(static_cast<const char *>(key), deref_str(elem));
}
int cmp2_pchar(const void *key, const void *elem) { return find_val<signed char>(key, elem); }
int cmp2_pint(const void *key, const void *elem) { return find_val<int>(key, elem); }
int cmp2_puint64(const void *key, const void *elem) {
  uint64_t k = from_word<uint64_t>(key), v = load<uint64_t>(elem);
  // A search calls this once per element probed, so the level is tested first and the log call is
  // skipped when debug output is off.
  if (log2_get_level(nullptr) >= LOG_LV_DBG)
    PL_LOG(LOG_LV_DBG, "pal", "a=%llu b=%llu", (unsigned long long)k, (unsigned long long)v);
  return three_way(k, v);
}
int cmp2_pptr(const void *key, const void *elem) { return find_val<uintptr_t>(key, elem); }
int cmp2_pint64(const void *key, const void *elem) { return find_val<int64_t>(key, elem); }
int cmp2_pobj_str(const void *key, const void *elem) {
  return str_order(static_cast<const char *>(key), deref_obj_str(elem));
}

cmp_proc_t cmp_val_get_proc(int code, int desc) {
  return desc ? table_get(kDescending, code) : table_get(kAscending, code);
}

cmp_proc_t cmp2_val_get_find_proc(int code) { return table_get(kFind, code); }

// A given comparator wins outright, and desc is then ignored, so it must already embody the wanted
// direction. Otherwise the lowest mode bits decide: 0x5 has a bit in 0x3 and selects strings
// before 0x4 is looked at. A mode with none of the four bits gives null.
cmp_proc_t cmp_array_get_proc(unsigned mode, cmp_proc_t cmp, int desc) {
  if (cmp != nullptr) return cmp;
  if (mode & 0x3) return desc ? cmp_pstr_desc : cmp_pstr;
  if (mode & 0x4) return desc ? cmp_pptr_desc : cmp_pptr;
  if (mode & 0x8) return desc ? cmp_pobj_str_desc : cmp_pobj_str;
  PL_LOG(LOG_LV_ERR, "pal", "mode=0x%x not support\n", mode);
  pl_dump_stack();
  return nullptr;
}

// Unlike the lookups above this cannot fail, since anything without bits 0x3 falls back to
// cmp_ptr. avl_new passes its whole flag word: 0x101 selects cmp_str through the key bit, while
// 0x100 alone, a value flag, leaves cmp_ptr.
cmp_proc_t cmp_default_proc(unsigned flags, cmp_proc_t cmp) {
  if (cmp != nullptr) return cmp;
  return (flags & 0x3) ? cmp_str : cmp_ptr;
}

// Adapts a plain comparator to the searches that take a context: pass this as cmp and the
// comparator itself as ctx. It is called without a check, so it must not be null.
int cmp2_call_proc(const void *a, const void *b, void *proc) {
  return reinterpret_cast<cmp_proc_t>(proc)(a, b);
}

int cmp2_bsearch_r(const void *key, const void *base, size_t count, size_t width, cmp_proc_r_t cmp,
                   void *ctx) {
  // A null base is accepted only with count 0. Rejected arguments return -1, the same as a missing
  // key, so the caller cannot tell them apart. The elements must already be in the order cmp
  // defines.
  PL_ASSERT_RET(cmp != nullptr && count_ok(count) && (base != nullptr || count == 0), -1);
  return static_cast<int>(
      bsearch_core(base, count, width, [&](const char *e) { return cmp(key, e, ctx); }));
}

int cmp2_bsearch(const void *key, const void *base, size_t count, size_t width, cmp_proc_t cmp) {
  PL_ASSERT_RET(cmp != nullptr && count_ok(count) && (base != nullptr || count == 0), -1);
  return static_cast<int>(bsearch_core(base, count, width, [&](const char *e) { return cmp(key, e); }));
}

namespace {

// Stops at the first match, so duplicates give the lowest index and the elements need no order. An
// empty range returns -1 without touching base.
template <class Probe> int find_core(const void *base, size_t count, size_t width, Probe probe) {
  const char *p = static_cast<const char *>(base);
  for (size_t i = 0; i < count; i++, p += width)
    if (probe(p) == 0) return static_cast<int>(i);
  return -1;
}

// Each match adds the comparison's true as 1, so 4 in {4, 7, 4} gives 2. The callers' limit of
// INT_MAX elements keeps n from overflowing.
template <class Probe> int count_core(const void *base, size_t count, size_t width, Probe probe) {
  const char *p = static_cast<const char *>(base);
  int n = 0;
  for (size_t i = 0; i < count; i++, p += width) n += probe(p) == 0;
  return n;
}

}  // namespace

int cmp2_find_r(const void *key, const void *base, size_t count, size_t width, cmp_proc_r_t cmp,
                void *ctx) {
  PL_ASSERT_RET(cmp != nullptr && count_ok(count) && (base != nullptr || count == 0), -1);
  return find_core(base, count, width, [&](const char *e) { return cmp(key, e, ctx); });
}

int cmp2_find(const void *key, const void *base, size_t count, size_t width, cmp_proc_t cmp) {
  PL_ASSERT_RET(cmp != nullptr && count_ok(count) && (base != nullptr || count == 0), -1);
  return find_core(base, count, width, [&](const char *e) { return cmp(key, e); });
}

int cmp2_count_r(const void *key, const void *base, size_t count, size_t width, cmp_proc_r_t cmp,
                 void *ctx) {
  // Here -1 is distinct from a normal answer: a key that does not occur, or an empty array, counts
  // 0.
  PL_ASSERT_RET(cmp != nullptr && count_ok(count) && (base != nullptr || count == 0), -1);
  return count_core(base, count, width, [&](const char *e) { return cmp(key, e, ctx); });
}

int cmp2_count(const void *key, const void *base, size_t count, size_t width, cmp_proc_t cmp) {
  PL_ASSERT_RET(cmp != nullptr && count_ok(count) && (base != nullptr || count == 0), -1);
  return count_core(base, count, width, [&](const char *e) { return cmp(key, e); });
}
