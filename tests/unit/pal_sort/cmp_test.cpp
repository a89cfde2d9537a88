// Comparators by value type: the lookup tables, the value and pointer forms,
// the find comparators and the binary, linear and counting searches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "libpal/utils/cmp.h"

namespace {

// Checks comparators that all take two untyped pointers but read them differently. Value forms
// find the number in the pointer itself, pointer forms look behind it, and find comparators take
// the key by value and the element by address. word and uword pack numbers for the first and last
// kind. Lookup by type code is tested first, then single comparisons, then the searches, run over
// one row type per kind of value, and finally their edge cases.
const void *word(long long v) { return reinterpret_cast<const void *>(static_cast<intptr_t>(v)); }
// Stays unsigned all the way, so that a value such as ~0ull needs no detour through a signed type.
const void *uword(unsigned long long v) { return reinterpret_cast<const void *>(static_cast<uintptr_t>(v)); }

// The three lookup tables, row by row as the tables of the comparators read.
struct table_row {
  // The rows come in pairs: the odd code is the pointer form of the even code before it, as 23 is
  // for 22.
  int code;
  // find is null for the value forms, and the table test then leaves the find lookup out.
  cmp_proc_t asc, desc, find;
};
const table_row kTables[] = {
    {28, cmp_str, cmp_str_desc, nullptr},        {29, cmp_pstr, cmp_pstr_desc, cmp2_pstr},
    {16, cmp_char, cmp_char_desc, nullptr},      {17, cmp_pchar, cmp_pchar_desc, cmp2_pchar},
    {22, cmp_int, cmp_int_desc, nullptr},        {23, cmp_pint, cmp_pint_desc, cmp2_pint},
    {14, cmp_uint64, cmp_uint64_desc, nullptr},  {15, cmp_puint64, cmp_puint64_desc, cmp2_puint64},
    {24, cmp_ptr, cmp_ptr_desc, nullptr},        {25, cmp_pptr, cmp_pptr_desc, cmp2_pptr},
};

TEST(CmpTables, EveryRowYieldsItsComparators) {
  for (const table_row &r : kTables) {
    EXPECT_EQ(cmp_val_get_proc(r.code, 0), r.asc) << r.code;
    // A nonzero second argument selects the descending comparator of the same row.
    EXPECT_EQ(cmp_val_get_proc(r.code, 1), r.desc) << r.code;
    if (r.find) {
      EXPECT_EQ(cmp2_val_get_find_proc(r.code), r.find) << r.code;
    }
  }
}

TEST(CmpTables, CodesWithoutRowReportAndYieldNone) {
  for (int code : {0, 2, 3, 6, 7, 8, 10, 11, 12, 13, 26, 27, 30, -1}) {
    // Only one capture of stderr can be active at a time, so each round must fetch its text before
    // the next round starts.
    testing::internal::CaptureStderr();
    EXPECT_EQ(cmp_val_get_proc(code, 0), nullptr) << code;
    EXPECT_EQ(cmp_val_get_proc(code, 1), nullptr) << code;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("val_type=" + std::to_string(code) + " not support"), std::string::npos) << err;
  }
  // The find table holds only pointer forms of five codes.
  for (int code : {28, 16, 22, 14, 24, 7, 11, 13}) {
    // The value forms in this list do have ordering comparators; it is only the find lookup that
    // must refuse them.
    testing::internal::CaptureStderr();
    EXPECT_EQ(cmp2_val_get_find_proc(code), nullptr) << code;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("val_type=" + std::to_string(code) + " not support"), std::string::npos) << err;
  }
}

TEST(CmpTables, IntPointerFormBothDirections) {
  int five = 5, seven = 7;
  EXPECT_EQ(cmp_val_get_proc(23, 0)(&five, &seven), -1);
  EXPECT_EQ(cmp_val_get_proc(23, 1)(&five, &seven), 1);
}

// The inputs are picked so that a wrong width or sign shows. 0x80 is -128 as a signed char and so
// below 1, and 0x1ff and 0x0ff share the low byte 0xff. 1 << 40 has a low half of zero, so a
// comparison cut to 32 bits would put it below 0xFFFFFFFF.
TEST(CmpValueForms, SignsAndWidths) {
  struct row {
    const char *what;
    cmp_proc_t f;
    // These pointers carry numbers and are never to be followed.
    const void *a, *b;
    int want;
  } rows[] = {
      {"char 0x80 < 0x01 (signed)", cmp_char, word(0x80), word(0x01), -1},
      {"char uses the low byte", cmp_char, word(0x1ff), word(0x0ff), 0},
      {"char desc", cmp_char_desc, word(0x80), word(0x01), 1},
      {"int negative", cmp_int, word(-1), word(1), -1},
      {"int equal", cmp_int, word(42), word(42), 0},
      {"int desc", cmp_int_desc, word(-1), word(1), 1},
      {"ptr 0xFFFFFFFF > 1 (unsigned)", cmp_ptr, uword(0xFFFFFFFFu), uword(1), 1},
      {"ptr beyond 32 bits", cmp_ptr, uword(1ull << 40), uword(0xFFFFFFFFu), 1},
      {"ptr all ones largest", cmp_ptr, uword(~0ull), uword(1ull << 63), 1},
      {"ptr desc", cmp_ptr_desc, uword(0xFFFFFFFFu), uword(1), -1},
      {"u64 high words first", cmp_uint64, uword(0x100000000ull), uword(0xFFFFFFFFull), 1},
      {"u64 unsigned", cmp_uint64, uword(~0ull), uword(0), 1},
      {"u64 desc", cmp_uint64_desc, uword(1), uword(2), 1},
      {"s64 signed", cmp_int64, word(-1), word(1), -1},
      {"s64 desc", cmp_int64_desc, word(-1), word(1), 1},
  };
  for (const row &r : rows) EXPECT_EQ(r.f(r.a, r.b), r.want) << r.what;
}

TEST(CmpStrings, AscendingKeepsStrcmpDescendingIsASign) {
  const char *a = "apple", *b = "banana";
  // The ascending form hands on the number strcmp gives, so callers may test only its sign; the
  // descending form gives exactly -1, 0 or 1.
  EXPECT_EQ(cmp_str(a, b), strcmp(a, b));
  EXPECT_EQ(cmp_str(b, a), strcmp(b, a));
  EXPECT_EQ(cmp_str(a, "apple"), 0);
  EXPECT_EQ(cmp_str_desc(a, b), 1);
  EXPECT_EQ(cmp_str_desc(b, a), -1);
  EXPECT_EQ(cmp_str_desc(a, a), 0);
  // The pointer form gets the addresses of array elements, here of the two string pointers, as a
  // sort over such an array passes them.
  EXPECT_EQ(cmp_pstr(&a, &b), strcmp(a, b));
  EXPECT_EQ(cmp_pstr_desc(&a, &b), 1);
  // Records whose first field is the text, reached through element pointers.
  struct rec {
    const char *name;
    int v;
  } ra{"pear", 1}, rb{"fig", 2};
  // Two steps lead to the text: from the element to the record, and from the record to its first
  // field.
  rec *pa = &ra, *pb = &rb;
  EXPECT_GT(cmp_pobj_str(&pa, &pb), 0);
  EXPECT_EQ(cmp_pobj_str_desc(&pa, &pb), -1);
  EXPECT_EQ(cmp_pobj_str(&pa, &pa), 0);
  // A null text orders first instead of crashing.
  const char *none = nullptr;
  // Null sorts even before the empty string, and so comes last in descending order.
  EXPECT_LT(cmp_str(none, ""), 0);
  EXPECT_EQ(cmp_pstr(&none, &none), 0);
  EXPECT_EQ(cmp_pstr_desc(&none, &a), 1);
}

TEST(CmpDouble, NaNIsNeverGreater) {
  double nan = std::nan(""), one = 1.0, two = 2.0;
  // For NaN -1 comes out both ways round, so swapping the arguments does not flip the sign as it
  // does for 1.0 and 2.0.
  EXPECT_EQ(cmp_double(&nan, &one), -1);
  EXPECT_EQ(cmp_double(&one, &nan), -1);
  EXPECT_EQ(cmp_double(&one, &two), -1);
  EXPECT_EQ(cmp_double(&two, &one), 1);
  EXPECT_EQ(cmp_double(&two, &two), 0);
}

TEST(CmpLookups, ArrayModesAndDefaults) {
  struct row {
    // A set of bits in which the lower ones win: 0x5 holds 0x1 and 0x4 and gives the string
    // comparator, 0xc holds 0x4 and 0x8 and gives the pointer one.
    unsigned mode;
    int desc;
    cmp_proc_t want;
  } rows[] = {
      {0x1, 0, cmp_pstr},      {0x2, 0, cmp_pstr},          {0x5, 0, cmp_pstr},  {0x4, 0, cmp_pptr},
      {0xc, 0, cmp_pptr},      {0x8, 0, cmp_pobj_str},      {0x1, 1, cmp_pstr_desc},
      {0x4, 1, cmp_pptr_desc}, {0x8, 1, cmp_pobj_str_desc},
  };
  for (const row &r : rows) EXPECT_EQ(cmp_array_get_proc(r.mode, nullptr, r.desc), r.want) << r.mode;
  // With mode 0 the caller's comparator comes back as it is, and the descending flag has no effect
  // on it.
  EXPECT_EQ(cmp_array_get_proc(0x0, cmp_int, 1), cmp_int);
  testing::internal::CaptureStderr();
  EXPECT_EQ(cmp_array_get_proc(0x10, nullptr, 0), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("mode=0x10 not support"), std::string::npos);

  // This lookup yields the value forms, cmp_str where the array lookup gives cmp_pstr. A
  // comparator supplied by the caller wins over the mode.
  EXPECT_EQ(cmp_default_proc(0x1, nullptr), cmp_str);
  EXPECT_EQ(cmp_default_proc(0x2, nullptr), cmp_str);
  EXPECT_EQ(cmp_default_proc(0x100, nullptr), cmp_ptr);
  EXPECT_EQ(cmp_default_proc(0x1, cmp_int), cmp_int);
}

TEST(CmpLookups, SignAndAdapter) {
  EXPECT_EQ(cmp_sign(-7), -1);
  EXPECT_EQ(cmp_sign(0), 0);
  // Cut to 32 bits this number would be -1097262572, so the expected 1 also shows that the full
  // width is used.
  EXPECT_EQ(cmp_sign(123456789012LL), 1);
  int a = 3, b = 9;
  // Lets a comparator of two arguments serve where a context is passed along: the comparator
  // itself travels as the context.
  EXPECT_EQ(cmp2_call_proc(&a, &b, reinterpret_cast<void *>(cmp_pint)), -1);
  EXPECT_EQ(cmp2_call_proc(&b, &a, reinterpret_cast<void *>(cmp_pint)), 1);
}

// ---- Searches over every value type -------------------------------------
// Each row type gives ascending distinct values, absent keys between and
// around them, the way a key travels, and the find comparator for it.

struct char_vals {
  using T = char;
  // Ascending as signed bytes. Read as unsigned, -128 would be 128 and belong behind 127.
  static std::vector<T> values() { return {char(-128), char(-3), 0, 1, 'a', 127}; }
  static std::vector<T> absent() { return {char(-100), 2, 'b'}; }
  static const void *key(T v) { return word(v); }
  static cmp_proc_t find() { return cmp2_val_get_find_proc(17); }
  static cmp_proc_t asc() { return cmp_val_get_proc(17, 0); }
};
struct int_vals {
  using T = int;
  // With both ends of the range in the list, a comparator that merely subtracts would overflow, as
  // in INT32_MIN - 3.
  static std::vector<T> values() { return {INT32_MIN, -5, 0, 3, 1000, INT32_MAX}; }
  static std::vector<T> absent() { return {-4, 1, 999}; }
  static const void *key(T v) { return word(v); }
  static cmp_proc_t find() { return cmp2_val_get_find_proc(23); }
  static cmp_proc_t asc() { return cmp_val_get_proc(23, 0); }
};
struct u64_vals {
  using T = uint64_t;
  // 0xFFFFFFFF and 0x100000000 are neighbours on either side of the 32-bit border, where looking
  // at the low half alone would reverse them.
  static std::vector<T> values() { return {0, 7, 0xFFFFFFFFull, 0x100000000ull, 0x0123456789abcdefull, ~0ull}; }
  static std::vector<T> absent() { return {1, 0x100000001ull, ~0ull - 1}; }
  static const void *key(T v) { return uword(v); }
  static cmp_proc_t find() { return cmp2_val_get_find_proc(15); }
  static cmp_proc_t asc() { return cmp_val_get_proc(15, 0); }
};
struct s64_vals {
  using T = int64_t;
  static std::vector<T> values() { return {INT64_MIN, -(1LL << 40), -1, 0, 1LL << 33, INT64_MAX}; }
  static std::vector<T> absent() { return {-2, 1, (1LL << 33) + 1}; }
  static const void *key(T v) { return word(v); }
  // kTables has no row for signed 64-bit values, so both comparators are named directly instead of
  // looked up.
  static cmp_proc_t find() { return cmp2_pint64; }
  static cmp_proc_t asc() { return cmp_pint64; }
};
struct uptr_vals {
  using T = uintptr_t;
  static std::vector<T> values() { return {0, 1, 0xFFFFFFFFu, uintptr_t(1) << 48, ~uintptr_t(0)}; }
  // 0x100000000 has a low half of zero, so a key cut to 32 bits would wrongly hit the value 0.
  static std::vector<T> absent() { return {2, 0x100000000u}; }
  static const void *key(T v) { return uword(v); }
  static cmp_proc_t find() { return cmp2_val_get_find_proc(25); }
  static cmp_proc_t asc() { return cmp_val_get_proc(25, 0); }
};
const char *const kWords[] = {"", "alpha", "beta", "beta2", "gamma", "zeta"};
struct str_vals {
  using T = const char *;
  static std::vector<T> values() { return {std::begin(kWords), std::end(kWords)}; }
  // a falls between the empty string and alpha, betb right behind beta2, and zz after the end.
  static std::vector<T> absent() { return {"a", "betb", "zz"}; }
  static const void *key(T v) { return v; }
  static cmp_proc_t find() { return cmp2_val_get_find_proc(29); }
  static cmp_proc_t asc() { return cmp_val_get_proc(29, 0); }
};
struct obj_rec {
  const char *name;
  int payload;
};
obj_rec kRecs[] = {{"ant", 1}, {"bee", 2}, {"cat", 3}, {"dog", 4}};
struct obj_vals {
  using T = obj_rec *;
  static std::vector<T> values() { return {&kRecs[0], &kRecs[1], &kRecs[2], &kRecs[3]}; }
  static std::vector<T> absent() {
    // Static, because the returned pointers are used after this function has ended.
    static obj_rec miss[] = {{"aaa", 0}, {"cow", 0}, {"eel", 0}};
    return {&miss[0], &miss[1], &miss[2]};
  }
  // The key is the bare text, not a record: the find comparator sets it against the name behind
  // each element.
  static const void *key(T v) { return v->name; }
  static cmp_proc_t find() { return cmp2_pobj_str; }
  static cmp_proc_t asc() { return cmp_pobj_str; }
};

template <class R> class CmpSearch : public testing::Test {};
using search_types = testing::Types<char_vals, int_vals, u64_vals, s64_vals, uptr_vals, str_vals, obj_vals>;
TYPED_TEST_SUITE(CmpSearch, search_types);

TYPED_TEST(CmpSearch, AscendingComparatorOrdersTheValues) {
  auto v = TypeParam::values();
  cmp_proc_t asc = TypeParam::asc();
  ASSERT_NE(asc, nullptr);
  for (size_t i = 0; i < v.size(); i++)
    for (size_t j = 0; j < v.size(); j++) {
      // The wanted sign comes from the indexes alone, so values() must be strictly ascending.
      // cmp_sign is needed because string comparators may return any magnitude.
      int want = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(cmp_sign(asc(&v[i], &v[j])), want) << i << " " << j;
    }
}

TYPED_TEST(CmpSearch, BinarySearchFindsEveryValueAndNoAbsentOne) {
  auto v = TypeParam::values();
  cmp_proc_t f = TypeParam::find();
  ASSERT_NE(f, nullptr);
  // Each prefix length shifts the midpoints, so a value is reached along different paths.
  for (size_t n = 0; n <= v.size(); n++)  // every prefix length, 0 included
    for (size_t i = 0; i < n; i++)
      EXPECT_EQ(cmp2_bsearch(TypeParam::key(v[i]), v.data(), n, sizeof v[0], f), int(i)) << n << " " << i;
  for (auto a : TypeParam::absent()) EXPECT_EQ(cmp2_bsearch(TypeParam::key(a), v.data(), v.size(), sizeof v[0], f), -1);
}

TYPED_TEST(CmpSearch, FindAndCountTakeTheFirstAndEveryEqual) {
  auto v = TypeParam::values();
  // Doubled values: find gives the first copy, count gives two.
  std::vector<typename TypeParam::T> d;
  // The list is appended twice and is therefore not sorted as a whole, which suits only the linear
  // searches. The copies of value i lie at i and i + v.size().
  for (auto x : v) d.push_back(x);
  for (auto x : v) d.push_back(x);
  cmp_proc_t f = TypeParam::find();
  for (size_t i = 0; i < v.size(); i++) {
    EXPECT_EQ(cmp2_find(TypeParam::key(v[i]), d.data(), d.size(), sizeof d[0], f), int(i));
    EXPECT_EQ(cmp2_count(TypeParam::key(v[i]), d.data(), d.size(), sizeof d[0], f), 2);
  }
  for (auto a : TypeParam::absent()) {
    EXPECT_EQ(cmp2_find(TypeParam::key(a), d.data(), d.size(), sizeof d[0], f), -1);
    EXPECT_EQ(cmp2_count(TypeParam::key(a), d.data(), d.size(), sizeof d[0], f), 0);
  }
}

// ---- Search edge cases ---------------------------------------------------

int g_calls;
// Counts its calls in a global, since this signature has no context; ctx_find counts through its
// context instead.
int counting_find(const void *key, const void *elem) {
  g_calls++;
  return cmp2_pint(key, elem);
}
int ctx_find(const void *key, const void *elem, void *ctx) {
  ++*static_cast<int *>(ctx);
  return cmp2_pint(key, elem);
}

TEST(CmpSearchEdges, EmptyBinarySearchCallsNothing) {
  g_calls = 0;
  // A null array is accepted as long as the count is 0; with a count of 3 it is refused in the
  // last test.
  EXPECT_EQ(cmp2_bsearch(word(1), nullptr, 0, sizeof(int), counting_find), -1);
  int calls = 0;
  EXPECT_EQ(cmp2_bsearch_r(word(1), nullptr, 0, sizeof(int), ctx_find, &calls), -1);
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(calls, 0);
}

TEST(CmpSearchEdges, CountAndFindOverSmallInts) {
  int v[] = {1, 2, 2, 3};
  EXPECT_EQ(cmp2_count(word(2), v, 4, sizeof(int), cmp2_pint), 2);
  EXPECT_EQ(cmp2_find(word(4), v, 4, sizeof(int), cmp2_pint), -1);
  EXPECT_EQ(cmp2_find(word(2), v, 4, sizeof(int), cmp2_pint), 1);
  int calls = 0;
  EXPECT_EQ(cmp2_count_r(word(2), v, 4, sizeof(int), ctx_find, &calls), 2);
  // Counting cannot stop at a hit, so all four elements are compared.
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(cmp2_find_r(word(3), v, 4, sizeof(int), ctx_find, &calls), 3);
  // The halving meets index 2 first among the equal pair.
  EXPECT_EQ(cmp2_bsearch(word(2), v, 4, sizeof(int), cmp2_pint), 2);
  // The counter runs on through the two calls above and has to start afresh for the limit below.
  calls = 0;
  EXPECT_EQ(cmp2_bsearch_r(word(3), v, 4, sizeof(int), ctx_find, &calls), 3);
  // Halving leaves 4, then 2, then 1 element, so three comparisons are enough where a linear scan
  // would take four.
  EXPECT_LE(calls, 3);
}

TEST(CmpSearchEdges, SixtyFourBitKeysAboveThirtyTwoBits) {
  // A 64-bit key is searched whole: values above 2^32 are found.
  uint64_t u[] = {5, 0x1'0000'0005ull, 0xdead'beef'0000'0000ull};
  // Only the first search is captured; the debug lines of the later ones go to stderr as usual.
  testing::internal::CaptureStderr();
  EXPECT_EQ(cmp2_bsearch(uword(0x1'0000'0005ull), u, 3, 8, cmp2_puint64), 1);
  // Each comparison of this find comparator leaves a debug line.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("a=4294967301 b=4294967301"), std::string::npos);
  EXPECT_EQ(cmp2_bsearch(uword(0xdead'beef'0000'0000ull), u, 3, 8, cmp2_puint64), 2);
  // The low half is 5, as in the first two elements, so only a comparison of the high half can
  // reject this key.
  EXPECT_EQ(cmp2_bsearch(uword(0x2'0000'0005ull), u, 3, 8, cmp2_puint64), -1);
  int64_t s[] = {-(1LL << 40), -1, 1LL << 40};
  EXPECT_EQ(cmp2_bsearch(word(-(1LL << 40)), s, 3, 8, cmp2_pint64), 0);
  EXPECT_EQ(cmp2_bsearch(word(-1), s, 3, 8, cmp2_pint64), 1);
}

TEST(CmpSearchEdges, BadArgumentsFailWithAMessage) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(cmp2_bsearch(word(1), nullptr, 3, sizeof(int), cmp2_pint), -1);
  EXPECT_EQ(cmp2_find(word(1), nullptr, 1, sizeof(int), nullptr), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("assert failed"), std::string::npos) << err;
}

}  // namespace
