// Typed dynamic arrays, one typed test over all six families: the zero slots
// behind the last element after every change, growth, bounds, removal forms,
// order test, sort and binary search against the standard library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "libpal/memory/os_malloc.h"
#include "libpal/utils/array.h"

namespace {

// One traits record per family: its element type, its sixteen operations,
// how a test number becomes an element and how elements order.
#define ARRAY_TRAITS(NAME, P, T_, ORDER)                       \
  struct NAME {                                                \
    using T = T_;                                              \
    static constexpr auto create = array_##P##_new;            \
    static constexpr auto push = array_##P##_push;             \
    static constexpr auto insert = array_##P##_insert;         \
    static constexpr auto remove_at = array_##P##_remove_at;   \
    static constexpr auto remove_range = array_##P##_remove_range; \
    static constexpr auto remove = array_##P##_remove;         \
    static constexpr auto find = array_##P##_find;             \
    static constexpr auto count = array_##P##_count;           \
    static constexpr auto destroy = array_##P##_free;          \
    static constexpr auto clear = array_##P##_clear;           \
    static constexpr auto sort = array_##P##_sort;             \
    static constexpr auto is_sorted = array_##P##_is_sorted;   \
    static constexpr auto reverse = array_##P##_reverse;       \
    static constexpr auto unique = array_##P##_unique;         \
    static constexpr auto bsearch = array_##P##_bsearch;       \
    static constexpr auto get = array_##P##_get;               \
    static T make(uint64_t x) { return (T)(uintptr_t)x; }      \
    static ORDER order(T v) { return (ORDER)(uintptr_t)v; }    \
  };

// The last column is the type used for ordering. char is ordered as signed char, so the expected
// order does not depend on whether the platform's plain char is signed, and void * is ordered as
// an unsigned integer. make narrows its number to the element type: for char_fam, 0x180 becomes
// 0x80.
ARRAY_TRAITS(char_fam, char, char, signed char)
ARRAY_TRAITS(u16_fam, u16, uint16_t, uint16_t)
ARRAY_TRAITS(int_fam, int, int, int)
ARRAY_TRAITS(u32_fam, u32, uint32_t, uint32_t)
ARRAY_TRAITS(u64_fam, u64, uint64_t, uint64_t)
ARRAY_TRAITS(ptr_fam, ptr, void *, uintptr_t)

template <class F> class ArrayFamily : public testing::Test {
 protected:
  using T = typename F::T;

  static T *items(const array_t *a) { return array_items<T>(a); }

  // The array holds exactly the model, and every slot behind it is zero.
  static void expect_holds(const array_t *a, const std::vector<T> &model, const char *after) {
    // The count is compared first because the loops below index both the array and the model by
    // it. An ASSERT here returns from this helper only, so the calling test goes on after a
    // mismatch.
    ASSERT_EQ(a->count, model.size()) << after;
    ASSERT_LE(a->count, a->capacity) << after;
    for (size_t i = 0; i < model.size(); i++) ASSERT_EQ(items(a)[i], model[i]) << after << " at " << i;
    // The loop runs up to and including capacity, so the block must hold capacity + 1 slots. A
    // full array with count 8 and capacity 8 still has slot 8 read and expected to be zero.
    for (size_t i = a->count; i <= a->capacity; i++) ASSERT_EQ(items(a)[i], T{}) << after << " slot " << i;
  }

  // Builds an array by pushing onto the default capacity; the caller must destroy it. EXPECT is
  // used because ASSERT can only stand in a function returning void.
  static array_t *from(std::initializer_list<uint64_t> xs) {
    array_t *a = F::create(0);
    for (uint64_t x : xs) EXPECT_EQ(F::push(a, F::make(x)), 0);
    return a;
  }
  // Converts with the same make as from, so the model and the array narrow a number in the same
  // way.
  static std::vector<T> vec(std::initializer_list<uint64_t> xs) {
    std::vector<T> v;
    for (uint64_t x : xs) v.push_back(F::make(x));
    return v;
  }
};

using families = testing::Types<char_fam, u16_fam, int_fam, u32_fam, u64_fam, ptr_fam>;
// Each TYPED_TEST below is compiled once per listed record, with TypeParam as that record. The
// fixture is then a dependent base class, which is why its helpers are called through this->.
TYPED_TEST_SUITE(ArrayFamily, families);

// Checks the growth steps from the outside: 600 elements do not fit in 512 slots, so the pushes
// must pass through seven doublings, from 8 to 1024, with content and zero tail intact after each
// push.
TYPED_TEST(ArrayFamily, DefaultCapacityAndDoublingGrowth) {
  using F = TypeParam;
  array_t *a = F::create(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->capacity, 8u);
  std::vector<typename F::T> model;
  this->expect_holds(a, model, "new");
  std::vector<uint32_t> caps;
  for (uint64_t i = 1; i <= 600; i++) {
    // The values run from 1 to 100. They fit a signed char and are never zero, so a stale element
    // left in the tail cannot pass for a cleared slot.
    ASSERT_EQ(F::push(a, F::make(i % 100 + 1)), 0);
    model.push_back(F::make(i % 100 + 1));
    // Adds an entry only when the capacity differs from the last one seen, so 600 pushes leave
    // eight entries.
    if (caps.empty() || caps.back() != a->capacity) caps.push_back(a->capacity);
    if (i == 9) {
      EXPECT_EQ(a->capacity, 16u);  // the ninth push doubles
    }
    this->expect_holds(a, model, "push");
  }
  EXPECT_EQ(caps, (std::vector<uint32_t>{8, 16, 32, 64, 128, 256, 512, 1024}));
  F::destroy(a);

  // A capacity asked for is taken as given, not rounded up to the default or to a power of two.
  // The sixth push then doubles 5 to 10.
  a = F::create(5);
  EXPECT_EQ(a->capacity, 5u);
  for (int i = 0; i < 6; i++) F::push(a, F::make(1));
  EXPECT_EQ(a->capacity, 10u);
  F::destroy(a);
  F::destroy(nullptr);
}

// Random operations against a std::vector model; after each one the array
// must hold the model with zero slots behind it.
TYPED_TEST(ArrayFamily, EveryChangeKeepsTheZeroTail) {
  using F = TypeParam;
  using T = typename F::T;
  // The fixed seed replays the same steps on each run, so a failing step can be reproduced.
  std::mt19937 g(17);
  // Starting with a single slot brings growth into the first few additions instead of the ninth.
  array_t *a = F::create(1);
  std::vector<T> m;
  // Nine possible values make duplicates frequent, which gives remove, count and unique real work.
  // Zero is left out so that an element is never mistaken for a cleared slot.
  auto val = [&] { return F::make(g() % 9 + 1); };
  for (int step = 0; step < 4000; step++) {
    int op = int(g() % 10);
    int n = int(m.size());
    switch (op) {
      case 0:
      case 1: {
        T v = val();
        ASSERT_EQ(F::push(a, v), 0);
        m.push_back(v);
        break;
      }
      case 2: {
        // The cast to int comes before the subtraction; in the generator's unsigned type, 0 - 1
        // would wrap. With n = 4 the index runs from -1 to 5, of which 0 to 4 are valid and 4
        // appends.
        int at = int(g() % (n + 3)) - 1;  // -1 .. count + 1
        T v = val();
        bool ok = at >= 0 && at <= n;
        ASSERT_EQ(F::insert(a, at, v), ok ? 0 : -1) << at;
        if (ok) m.insert(m.begin() + at, v);
        break;
      }
      case 3: {
        int at = int(g() % (n + 3)) - 2;  // -2 .. count
        // An empty array accepts any index and reports success with nothing removed. Otherwise -1
        // names the last element, while -2 and n are refused.
        int want = n == 0 ? 0 : (at == -1 || (at >= 0 && at < n)) ? 0 : -1;
        ASSERT_EQ(F::remove_at(a, at), want) << at;
        if (n > 0 && want == 0) m.erase(m.begin() + (at == -1 ? n - 1 : at));
        break;
      }
      case 4: {
        int at = int(g() % (n + 2)) - 1, k = int(g() % 5) - 1;
        // Here -1 is not a name for the last element, unlike in remove_at: on a non-empty array
        // the start must lie in 0 .. n - 1.
        int want = n == 0 ? 0 : (at >= 0 && at < n) ? 0 : -1;
        ASSERT_EQ(F::remove_range(a, at, k), want) << at << " " << k;
        if (n > 0 && want == 0) {
          // A length of -1 means up to the end, and a length beyond the end is cut down. With n =
          // 5, at = 3 and k = 3, only 2 elements go. A length of 0 succeeds and removes nothing.
          int cut = (k == -1 || k > n - at) ? n - at : k;
          m.erase(m.begin() + at, m.begin() + at + cut);
        }
        break;
      }
      case 5: {
        T v = val();
        auto it = std::find(m.begin(), m.end(), v);
        // Removal by value takes the first equal element and returns the index it had, or -1 when
        // there is none.
        int want = it == m.end() ? -1 : int(it - m.begin());
        ASSERT_EQ(F::remove(a, v), want);
        if (want >= 0) m.erase(it);
        break;
      }
      case 6:
        // Clearing happens in about one step of eighty, so the array has time to fill up between
        // two clears.
        if (g() % 8 == 0) {
          ASSERT_EQ(F::clear(a), 0);
          m.clear();
        } else {
          F::reverse(a);
          std::reverse(m.begin(), m.end());
        }
        break;
      case 7:
        ASSERT_EQ(F::unique(a), 0);
        // Both sides drop only equal neighbours. Equal values with something else between them
        // stay, since the array is usually unsorted here.
        m.erase(std::unique(m.begin(), m.end()), m.end());
        break;
      case 8: {
        int desc = int(g() % 2);
        ASSERT_EQ(F::sort(a, desc), 0);
        // Elements that compare equal are identical values, so the model's stability adds no
        // demand on the array's sort. The comparison is strict in both directions, as the standard
        // library requires.
        std::stable_sort(m.begin(), m.end(), [desc](T x, T y) {
          return desc ? F::order(x) > F::order(y) : F::order(x) < F::order(y);
        });
        break;
      }
      // Lookups change nothing in the model, so the check after the switch also proves that find
      // and count leave the array as it was.
      default: {
        T v = val();
        auto it = std::find(m.begin(), m.end(), v);
        ASSERT_EQ(F::find(a, v), it == m.end() ? -1 : int(it - m.begin()));
        ASSERT_EQ(F::count(a, v), int(std::count(m.begin(), m.end(), v)));
        break;
      }
    }
    this->expect_holds(a, m, "random step");
  }
  F::destroy(a);
}

TYPED_TEST(ArrayFamily, BoundsAndEmptyArrays) {
  using F = TypeParam;
  // A marker value: a failing get must leave the caller's variable untouched, which is checked
  // after the first miss.
  typename F::T out = F::make(77);
  array_t *a = F::create(0);
  EXPECT_EQ(F::remove_at(a, 0), 0);  // empty: nothing removed, no failure
  EXPECT_EQ(F::remove_at(a, -1), 0);
  // Index 3 would be refused on a filled array, but an empty one reports success whatever the
  // index.
  EXPECT_EQ(F::remove_range(a, 3, -1), 0);
  EXPECT_EQ(F::get(a, 0, &out), -1);
  EXPECT_EQ(out, F::make(77));
  EXPECT_EQ(F::insert(a, 1, F::make(1)), -1);
  EXPECT_EQ(F::insert(a, 0, F::make(1)), 0);  // index == count appends
  EXPECT_EQ(F::insert(a, 1, F::make(2)), 0);
  // The array holds two elements now. Index 2 would append, while 3 would leave a gap and is
  // refused.
  EXPECT_EQ(F::insert(a, 3, F::make(3)), -1);  // count + 1
  EXPECT_EQ(F::insert(a, -1, F::make(3)), -1);
  EXPECT_EQ(F::get(a, 1, &out), 0);
  EXPECT_EQ(out, F::make(2));
  EXPECT_EQ(F::get(a, 2, &out), -1);
  // get has no shorthand for the last element, so -1 is out of range here although remove_at
  // accepts it.
  EXPECT_EQ(F::get(a, -1, &out), -1);
  EXPECT_EQ(F::remove_at(a, 2), -1);
  EXPECT_EQ(F::remove_at(a, -2), -1);
  EXPECT_EQ(F::remove_at(a, -1), 0);  // the last one
  this->expect_holds(a, this->vec({1}), "remove last");
  F::reverse(a);
  this->expect_holds(a, this->vec({1}), "reverse one");
  F::clear(a);
  F::reverse(a);
  this->expect_holds(a, {}, "reverse empty");
  EXPECT_EQ(F::unique(a), 0);
  EXPECT_EQ(F::bsearch(a, F::make(1)), -1);
  F::destroy(a);
}

TYPED_TEST(ArrayFamily, RemoveRangeRows) {
  using F = TypeParam;
  // Each row gives the start, the length, the expected result and the elements left of 1 to 5.
  // Start 3 with length 10 removes only 4 and 5. Start 5 equals the count and fails, although
  // insert accepts such an index. A length of -1 does not excuse a bad start, as the row with 7
  // shows.
  struct row {
    int index, n, want;
    std::initializer_list<uint64_t> left;
  } rows[] = {
      {2, -1, 0, {1, 2}},          {0, -1, 0, {}},           {1, 2, 0, {1, 4, 5}},
      {3, 10, 0, {1, 2, 3}},       {4, 1, 0, {1, 2, 3, 4}},  {5, 1, -1, {1, 2, 3, 4, 5}},
      {7, -1, -1, {1, 2, 3, 4, 5}}, {1, 0, 0, {1, 2, 3, 4, 5}}, {-1, 1, -1, {1, 2, 3, 4, 5}},
  };
  for (const row &r : rows) {
    // Each row needs a new array because a successful removal changes it.
    array_t *a = this->from({1, 2, 3, 4, 5});
    EXPECT_EQ(F::remove_range(a, r.index, r.n), r.want) << r.index << " " << r.n;
    this->expect_holds(a, this->vec(r.left), "remove_range");
    F::destroy(a);
  }
}

TYPED_TEST(ArrayFamily, UniqueKeepsTheFirstOfEachRun) {
  using F = TypeParam;
  // The row 1, 2, 1, 1 tells runs from sets: the last two merge, but the first 1 stays apart,
  // giving 1, 2, 1.
  struct row {
    std::initializer_list<uint64_t> in, out;
  } rows[] = {
      {{1, 1, 2, 2, 3}, {1, 2, 3}}, {{5, 7}, {5, 7}}, {{4, 4, 4}, {4}}, {{1, 2, 1, 1}, {1, 2, 1}}, {{9}, {9}},
  };
  for (const row &r : rows) {
    array_t *a = this->from(r.in);
    EXPECT_EQ(F::unique(a), 0);
    this->expect_holds(a, this->vec(r.out), "unique");
    F::destroy(a);
  }
}

// is_sorted returns a code, not a truth value: 1 when all elements are equal or there are fewer
// than two, 2 for ascending, 3 for descending and 0 for neither. Equal neighbours do not break an
// order, so 1, 2, 2 gives 2.
TYPED_TEST(ArrayFamily, OrderTest) {
  using F = TypeParam;
  struct row {
    std::initializer_list<uint64_t> in;
    int want;
  } rows[] = {{{}, 1}, {{4}, 1}, {{3, 3, 3}, 1}, {{1, 2, 2}, 2}, {{3, 1, 1}, 3}, {{1, 3, 2}, 0}, {{2, 1, 3}, 0}};
  for (const row &r : rows) {
    array_t *a = this->from(r.in);
    EXPECT_EQ(F::is_sorted(a), r.want) << r.in.size();
    F::destroy(a);
  }
}

// Values spread over the whole range of the element type, so signedness and
// width show in the order.
template <class F> std::vector<typename F::T> spread_values(size_t n, uint32_t seed) {
  std::mt19937_64 g(seed);
  std::vector<typename F::T> v(n);
  // Each seventh value, starting with the first, is a small number from 0 to 4. This guarantees
  // duplicates in larger sets even for 64-bit elements, where random values would hardly ever
  // repeat.
  for (size_t i = 0; i < n; i++) v[i] = F::make(i % 7 == 0 ? g() % 5 : g());
  return v;
}

TYPED_TEST(ArrayFamily, SortMatchesStdSortBothWays) {
  using F = TypeParam;
  using T = typename F::T;
  for (size_t n : {0u, 1u, 2u, 9u, 10u, 33u, 1000u, 20000u}) {
    // The size serves as the seed, so each size has its own fixed data, and both directions sort
    // the same values.
    auto v = spread_values<F>(n, uint32_t(n));
    for (int desc = 0; desc < 2; desc++) {
      array_t *a = F::create(0);
      for (T x : v) ASSERT_EQ(F::push(a, x), 0);
      ASSERT_EQ(F::sort(a, desc), 0);
      auto want = v;
      std::sort(want.begin(), want.end(),
                [desc](T x, T y) { return desc ? F::order(x) > F::order(y) : F::order(x) < F::order(y); });
      this->expect_holds(a, want, "sort");
      // With zero or one element is_sorted answers 1 for either direction, so the codes 2 and 3
      // are expected from two elements on.
      if (n > 1) {
        EXPECT_EQ(F::is_sorted(a), desc ? 3 : 2);
      }
      F::destroy(a);
    }
  }
}

TYPED_TEST(ArrayFamily, SortOrderOfExtremes) {
  using F = TypeParam;
  using T = typename F::T;
  // The largest and smallest elements of the type, and the 0x80 pattern.
  std::vector<T> v = {F::make(1), F::make(~0ull), F::make(0), F::make(0x80), F::make(0x7f)};
  array_t *a = F::create(0);
  for (T x : v) F::push(a, x);
  F::sort(a, 0);
  auto want = v;
  std::sort(want.begin(), want.end(), [](T x, T y) { return F::order(x) < F::order(y); });
  this->expect_holds(a, want, "extremes");
  // char is signed: 0x80 and 0xff (-128, -1) come before 0.
  if constexpr (std::is_same_v<T, char>) {
    // The cast matters: a bare 0x80 is the int 128, which a signed char holding -128 does not
    // equal.
    EXPECT_EQ(this->items(a)[0], char(0x80));
    EXPECT_EQ(this->items(a)[1], char(0xff));
  }
  F::destroy(a);
}

TYPED_TEST(ArrayFamily, BinarySearchFindsEveryElement) {
  using F = TypeParam;
  using T = typename F::T;
  auto v = spread_values<F>(3000, 5);
  array_t *a = F::create(0);
  for (T x : v) F::push(a, x);
  F::sort(a, 0);
  for (T x : v) {
    int i = F::bsearch(a, x);
    ASSERT_GE(i, 0);
    // Compares the element at the returned index and not the index itself, because with duplicates
    // more than one position is a correct answer.
    ASSERT_EQ(this->items(a)[i], x);
  }
  // Values not in the array.
  std::vector<T> sorted(this->items(a), this->items(a) + a->count);
  // make narrows the probes, so for char 0x1234 becomes 0x34, which may well be among the 3000
  // values. A miss is therefore expected only where the narrowed probe is really absent.
  for (uint64_t probe : {0x5a5a5a5a5a5a5a5bull, 0x3ull, 0xfffe0001ull, 0x1234ull})
    if (std::find(sorted.begin(), sorted.end(), F::make(probe)) == sorted.end()) {
      EXPECT_EQ(F::bsearch(a, F::make(probe)), -1) << probe;
    }
  F::destroy(a);
}

// ---- Failures to grow ---------------------------------------------------------

void *failing_realloc(void *, size_t) { return nullptr; }
// Returns null, the way malloc reports that no memory is left.
void *failing_malloc(size_t) { return nullptr; }

TYPED_TEST(ArrayFamily, FailedGrowthChangesNothing) {
  using F = TypeParam;
  array_t *a = this->from({1, 2, 3, 4, 5, 6, 7, 8});
  // The array must be full, or the next push would succeed without asking for memory and the
  // failure would not be reached.
  ASSERT_EQ(a->count, a->capacity);
  void *data = a->data;
  pl_malloc_init(_malloc, failing_realloc, _free);
  int pushed = F::push(a, F::make(9));
  int inserted = F::insert(a, 0, F::make(9));
  // The working hooks go back before anything is checked, so the failing one is active only for
  // the two calls under test.
  pl_malloc_init(_malloc, _realloc, _free);
  EXPECT_EQ(pushed, -1);
  EXPECT_EQ(inserted, -1);
  // A failed realloc leaves the old block valid, so the array must still point to it and not to
  // the null result.
  EXPECT_EQ(a->data, data);
  EXPECT_EQ(a->capacity, 8u);
  this->expect_holds(a, this->vec({1, 2, 3, 4, 5, 6, 7, 8}), "failed growth");
  EXPECT_EQ(F::push(a, F::make(9)), 0);  // and it grows once memory is back
  F::destroy(a);

  pl_malloc_init(failing_malloc, _realloc, _free);
  array_t *none = F::create(0);
  pl_malloc_init(_malloc, _realloc, _free);
  EXPECT_EQ(none, nullptr);
}

// ---- Pointer family specifics --------------------------------------------------

TEST(ArrayPtr, IsANullEndedList) {
  static int cells[40];
  array_t *a = array_ptr_new(0);
  // Counts without looking at a->count, stopping at the first null. This works only because the
  // slot behind the last element is zero and no null is pushed.
  auto walk = [&] {
    size_t n = 0;
    for (void **p = array_items<void *>(a); *p != nullptr; p++) n++;
    return n;
  };
  for (int i = 0; i < 40; i++) {
    array_ptr_push(a, &cells[i]);
    // At 8, 16 and 32 elements the array is full, and the null that stops the walk lies in the
    // extra slot behind the capacity.
    ASSERT_EQ(walk(), a->count);
  }
  array_ptr_remove_range(a, 10, 5);
  EXPECT_EQ(walk(), 35u);
  array_ptr_remove(a, &cells[39]);
  EXPECT_EQ(walk(), 34u);
  array_ptr_clear(a);
  EXPECT_EQ(walk(), 0u);
  array_ptr_free(a);
}

TEST(ArrayPtr, SortByTheCallersComparator) {
  const char *words[] = {"pear", "apple", "fig", "kiwi", "banana"};
  array_t *a = array_ptr_new(2);
  // The elements are void *, so const has to be cast away; the test never writes to the literals.
  for (const char *w : words) array_ptr_push(a, const_cast<char *>(w));
  // The plain sort orders pointers by address. This one takes a comparator, and the expected list
  // shows that it orders by text.
  EXPECT_EQ(array_ptr_sort_by(a, cmp_pstr), 0);
  const char *want[] = {"apple", "banana", "fig", "kiwi", "pear"};
  for (int i = 0; i < 5; i++) EXPECT_STREQ(array_items<const char *>(a)[i], want[i]);
  EXPECT_EQ(array_items<void *>(a)[5], nullptr);
  // Finding compares pointer values, so the search passes the same pointer that was pushed. "fig"
  // was third before sorting and is third again after it.
  EXPECT_EQ(array_ptr_find(a, words[2]), 2);
  EXPECT_EQ(array_ptr_count(a, words[0]), 1);
  array_ptr_free(a);
}

TEST(ArrayU64, SearchesValuesBeyondThirtyTwoBits) {
  array_t *a = array_u64_new(0);
  // Sorted, these are 7, 0xffffffff, 0x1c4200000001 and 0x525400123456, which gives the indexes 2
  // and 3 expected below. An order taken from the low 32 bits alone would put 0x1c4200000001
  // first.
  const uint64_t macs[] = {0x0000'1c42'0000'0001ull, 0x0000'5254'0012'3456ull, 0x0000'0000'ffff'ffffull, 7};
  for (uint64_t m : macs) array_u64_push(a, m);
  array_u64_sort(a, 0);
  EXPECT_EQ(array_u64_bsearch(a, 0x0000'5254'0012'3456ull), 3);
  EXPECT_EQ(array_u64_bsearch(a, 0x0000'1c42'0000'0001ull), 2);
  EXPECT_EQ(array_u64_bsearch(a, 0x0000'0000'0012'3456ull), -1);  // only the low word matches
  array_u64_free(a);
}

TEST(IntArrayIndex, FirstIndexOrNone) {
  int v[] = {4, -2, 9, -2};
  // -2 stands at 1 and at 3; the lower index is returned.
  EXPECT_EQ(int_array_index(v, 4, -2), 1);
  EXPECT_EQ(int_array_index(v, 4, 9), 2);
  EXPECT_EQ(int_array_index(v, 4, 5), -1);
  // The 4 at index 0 must not be found, because a length of 0 means no element is read. For the
  // same reason a null array is accepted on the next line.
  EXPECT_EQ(int_array_index(v, 0, 4), -1);
  EXPECT_EQ(int_array_index(nullptr, 0, 4), -1);
}

}  // namespace
