// The string vector and the string array: flags, push rules, search, removal,
// sorting, de-duplication and growth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/capture.h"
#include "libpal/string/str_vector.h"

namespace {

using F = std::vector<std::string>;

// Builds a std::string from each pointer in the range, so the result does not depend on the vector
// afterwards. Unlike a check of the argument-vector form, it does not look at the slot past count.
F entries(const str_vector_t &v) { return F(v.data, v.data + v.count); }
F entries(const str_array_t &a) { return F(a.items, a.items + a.count); }

// Initialising the same vector repeatedly without an exit is fine here only because nothing is
// pushed in between, so there is no array to lose.
TEST(StrVector, InitFlags) {
  str_vector_t v;
  str_vector_init(&v, 0);
  EXPECT_EQ(v.flags, STR_VEC_REF);  // no kind bit given: the caller's pointers are held
  str_vector_init(&v, STR_VEC_NO_EMPTY);
  EXPECT_EQ(v.flags, STR_VEC_NO_EMPTY | STR_VEC_REF);
  str_vector_init(&v, STR_VEC_OWN | STR_VEC_UNIQUE);
  EXPECT_EQ(v.flags, STR_VEC_OWN | STR_VEC_UNIQUE);
  EXPECT_EQ(v.count, 0u);
  EXPECT_EQ(v.capacity, 0u);
  EXPECT_EQ(v.heap, 0);
  str_vector_t *h = str_vector_new(0);
  ASSERT_NE(h, nullptr);
  // Marks a vector whose own struct was allocated, as opposed to the 0 that str_vector_init leaves
  // for one on the stack.
  EXPECT_EQ(h->heap, 1);
  str_vector_free(h);
}

// A string dropped by a rule is not an error: the push still returns 0, so only the entries show
// what was kept. With STR_VEC_ICASE the first spelling wins, so "x" then "X" leaves "x".
TEST(StrVector, PushRules) {
  struct {
    uint32_t flags;
    F in, want;
  } rows[] = {
      {0, {"x", "", "y", "x"}, {"x", "", "y", "x"}},
      {STR_VEC_NO_EMPTY, {"x", "", "y"}, {"x", "y"}},
      {STR_VEC_UNIQUE, {"x", "y", "x"}, {"x", "y"}},
      {STR_VEC_UNIQUE | STR_VEC_ICASE, {"x", "X", "y"}, {"x", "y"}},
      {STR_VEC_UNIQUE, {"x", "X"}, {"x", "X"}},
  };
  for (auto &r : rows) {
    str_vector_t v;
    // STR_VEC_OWN is added to each row, so the rules are tried on private copies and the default
    // reference kind does not come into play.
    str_vector_init(&v, r.flags | STR_VEC_OWN);
    for (auto &s : r.in) EXPECT_EQ(str_vector_push_back(&v, s.c_str()), 0);
    EXPECT_EQ(entries(v), r.want) << r.flags;
    str_vector_exit(&v);
  }
}

// A NULL entry would look like the end of the list to anyone reading the argument-vector form, so
// the push fails and the count stays as it was.
TEST(StrVector, PushNullIsRefused) {
  str_vector_t v;
  str_vector_init(&v, 0);
  FdCapture log;
  EXPECT_EQ(str_vector_push_back(&v, nullptr), -1);
  EXPECT_NE(log.Text().find("expr[str!=NULL]: assert failed"), std::string::npos);
  EXPECT_EQ(v.count, 0u);
  str_vector_exit(&v);
}

// Pushes one string into an owning and a referencing vector and tells them apart by address: the
// first must hold a copy, the second the caller's pointer. A referencing vector is valid only
// while the caller's strings live, as src and the literals do here.
TEST(StrVector, OwnershipAndGrowth) {
  std::string src = "abc";
  str_vector_t own, ref;
  str_vector_init(&own, STR_VEC_OWN);
  str_vector_init(&ref, 0);
  str_vector_push_back(&own, src.c_str());
  str_vector_push_back(&ref, src.c_str());
  EXPECT_NE(own.data[0], src.c_str());
  EXPECT_EQ(ref.data[0], src.c_str());
  EXPECT_EQ(own.capacity, 16u);
  // One entry is already there, so these 16 make 17, one more than the first allocation of 16
  // slots can hold.
  for (int i = 0; i < 16; i++) str_vector_push_back(&ref, "z");
  EXPECT_EQ(ref.count, 17u);
  EXPECT_EQ(ref.capacity, 32u);  // doubled
  // The tail needs a slot beyond the entries but is not counted: index 17 of 32 is free, so no
  // growth is needed here.
  EXPECT_EQ(str_vector_set_null_tail(&ref), 0);
  EXPECT_EQ(ref.data[17], nullptr);
  str_vector_clear(&own);
  EXPECT_EQ(own.count, 0u);
  EXPECT_EQ(own.capacity, 16u);  // clear keeps the array
  str_vector_exit(&own);
  EXPECT_EQ(own.capacity, 0u);
  EXPECT_EQ(own.data, nullptr);
  str_vector_exit(&ref);
  str_vector_t empty;
  str_vector_init(&empty, 0);
  EXPECT_EQ(str_vector_set_null_tail(&empty), 0);  // grows an empty vector to hold the NULL
  EXPECT_EQ(empty.data[0], nullptr);
  str_vector_exit(&empty);
}

// The search returns the lowest matching index, 0 for "a" although index 2 matches as well.
// Removal closes the gaps, keeps the order of the rest and moves the NULL behind the new last
// entry.
TEST(StrVector, FindAndRemove) {
  str_vector_t v;
  str_vector_init(&v, STR_VEC_OWN);
  for (const char *s : {"a", "b", "a", "c"}) str_vector_push_back(&v, s);
  EXPECT_EQ(str_vector_find(&v, "a"), 0);
  EXPECT_EQ(str_vector_find(&v, "c"), 3);
  EXPECT_EQ(str_vector_find(&v, "A"), -1);
  EXPECT_EQ(str_vector_remove(&v, "a"), 0);  // both copies go
  EXPECT_EQ(entries(v), (F{"b", "c"}));
  EXPECT_EQ(v.data[v.count], nullptr);
  EXPECT_EQ(str_vector_remove(&v, "a"), -1);
  EXPECT_EQ(entries(v), (F{"b", "c"}));
  str_vector_exit(&v);

  // After the exit the same struct can be set up afresh with other flags. STR_VEC_ICASE alone
  // makes it a referencing vector whose find and remove both ignore case.
  str_vector_init(&v, STR_VEC_ICASE);
  str_vector_push_back(&v, "Name");
  EXPECT_EQ(str_vector_find(&v, "nAME"), 0);
  EXPECT_EQ(str_vector_remove(&v, "NAME"), 0);
  EXPECT_EQ(v.count, 0u);
  str_vector_exit(&v);
}

TEST(StrVector, SortAndUnique) {
  str_vector_t v;
  str_vector_init(&v, STR_VEC_OWN);
  for (const char *s : {"pear", "apple", "pear", "fig", "apple"}) str_vector_push_back(&v, s);
  EXPECT_EQ(str_vector_sort(&v), 0);
  EXPECT_EQ(entries(v), (F{"apple", "apple", "fig", "pear", "pear"}));
  // Equal texts are neighbours after the sort, so five entries shrink to three while the order
  // stays.
  EXPECT_EQ(str_vector_unique(&v), 0);
  EXPECT_EQ(entries(v), (F{"apple", "fig", "pear"}));  // the dropped copies are freed (leak check)
  EXPECT_EQ(v.data[v.count], nullptr);
  str_vector_exit(&v);
}

TEST(StrVector, SortsTextsWhoeverOwnsThem) {
  // The fields of a split lie in address order; sorting must order the texts.
  str_vector_t v;
  str_vector_init(&v, 0);
  // The fields start at offsets 0, 5, 9 and 15 of the split text. Comparing pointers would leave
  // "pear" first, whereas comparing texts puts "apple" first.
  ASSERT_EQ(str_split("pear,fig,apple,fig", ",", &v), 0);
  EXPECT_EQ(str_vector_sort(&v), 0);
  EXPECT_EQ(entries(v), (F{"apple", "fig", "fig", "pear"}));
  EXPECT_EQ(str_vector_unique(&v), 0);
  EXPECT_EQ(entries(v), (F{"apple", "fig", "pear"}));
  str_vector_exit(&v);
}

TEST(StrArray, PointerModeSortsByAddress) {
  const char *pool = "abc";
  str_array_t *a = str_array_new(4, 0);  // mode 4: the pointers themselves
  str_array_push(a, pool + 2);
  str_array_push(a, pool);
  str_array_push(a, pool + 1);
  str_array_push(a, pool);
  // Called on unsorted entries, so the array is put in order as part of removing duplicates. The
  // start of pool was pushed twice, which leaves three of the four pointers.
  EXPECT_EQ(str_array_unique(a), 0);
  ASSERT_EQ(a->count, 3u);
  EXPECT_EQ(a->items[0], pool);
  EXPECT_EQ(a->items[2], pool + 2);
  str_array_free(a);
}

TEST(StrArray, PushGrowthAndTruncate) {
  str_array_t *a = str_array_new(2, STR_VEC_OWN);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->capacity, 2u);
  EXPECT_EQ(a->items[0], nullptr);
  // Three entries and the closing NULL need four slots, more than the initial two, so the capacity
  // goes from 2 to 2 x 4 = 8.
  for (const char *s : {"c", "a", "b"}) EXPECT_EQ(str_array_push(a, s), 0);
  EXPECT_EQ(a->capacity, 8u);  // x4 below 64001 slots
  EXPECT_EQ(a->items[a->count], nullptr);
  EXPECT_EQ(str_array_sort(a), 0);
  EXPECT_EQ(entries(*a), (F{"a", "b", "c"}));
  // Keeps the first entry only, and the NULL terminator moves down to index 1.
  str_array_truncate(a, 1);
  EXPECT_EQ(entries(*a), (F{"a"}));
  EXPECT_EQ(a->items[1], nullptr);
  str_array_free(a);

  // Four times a capacity of 0 is still 0, so the first push works only if a minimum size is
  // supplied somewhere.
  a = str_array_new(0, 0);
  EXPECT_EQ(a->flags, STR_VEC_REF);
  EXPECT_EQ(str_array_push(a, "x"), 0);
  EXPECT_EQ(entries(*a), (F{"x"}));
  str_array_free(a);
}

TEST(StrArray, UniqueAndSplit) {
  str_array_t *a = str_array_split("b,a,,b,a", ",");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->capacity, 16u);
  EXPECT_EQ(entries(*a), (F{"b", "a", "", "b", "a"}));  // empty fields kept
  EXPECT_EQ(str_array_unique(a), 0);
  EXPECT_EQ(entries(*a), (F{"", "a", "b"}));
  str_array_free(a);
}

TEST(StrArray, ModeWithoutKindCannotSort) {
  // The array is empty and still refused, so the mode is checked before the count can make the
  // sort trivial. It holds no memory, so nothing is freed afterwards.
  str_array_t a{nullptr, 0, 0, 0x10};  // no kind bit: no comparator
  FdCapture log;
  EXPECT_EQ(str_array_sort(&a), -1);
  EXPECT_NE(log.Text().find("mode=0x10 not support"), std::string::npos);
}

}  // namespace
