// Tests of the string map: the four storage flags, ordered and unordered
// lookups, replacing values in place and in new blocks, deletion and ranges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_map.h"

namespace {

const char *sval(const str_map_t *m, const char *key) { return static_cast<const char *>(str_map_get(m, key)); }

TEST(StrMap, InitFlags) {
  str_map_t m;
  str_map_init(&m, 0);
  EXPECT_EQ(m.flags, 8u);  // none of the four low bits: 8 is added
  str_map_init(&m, STR_MAP_VAL_COPY);
  EXPECT_EQ(m.flags, STR_MAP_VAL_COPY | 8u);
  str_map_init(&m, STR_MAP_KEY_COPY | STR_MAP_SORTED);
  EXPECT_EQ(m.flags, STR_MAP_KEY_COPY | STR_MAP_SORTED);
  EXPECT_EQ(m.count, 0u);
  EXPECT_EQ(m.capacity, 0u);
  EXPECT_EQ(m.table, nullptr);
  str_map_exit(&m);
}

TEST(StrMap, CopiedKeysAndValues) {
  str_map_t m;
  str_map_init(&m, STR_MAP_KEY_COPY | STR_MAP_VAL_COPY);
  char key[8] = "alpha", val[8] = "one";
  ASSERT_EQ(str_map_set(&m, key, val), 0);
  strcpy(key, "zzz");  // the map holds its own copies
  strcpy(val, "xxx");
  EXPECT_STREQ(sval(&m, "alpha"), "one");
  EXPECT_EQ(str_map_get(&m, "zzz"), nullptr);
  ASSERT_EQ(str_map_set(&m, "beta", nullptr), 0);
  EXPECT_STREQ(sval(&m, "beta"), "");
  EXPECT_EQ(m.capacity, 16u);
  str_map_exit(&m);
  EXPECT_EQ(m.table, nullptr);
  EXPECT_EQ(m.count, 0u);
}

TEST(StrMap, ReferencedKeysAndPointerValues) {
  str_map_t m;
  str_map_init(&m, 0);
  static const char k1[] = "x", k2[] = "y";
  int a = 1, b = 2;
  ASSERT_EQ(str_map_set(&m, k1, &a), 0);
  ASSERT_EQ(str_map_set(&m, k2, &b), 0);
  EXPECT_EQ(str_map_get_key(&m, 0), k1);  // the caller's pointer itself
  EXPECT_EQ(str_map_get(&m, "y"), &b);
  ASSERT_EQ(str_map_set(&m, "y", &a), 0);
  EXPECT_EQ(str_map_get(&m, "y"), &a);
  EXPECT_EQ(m.count, 2u);
  str_map_exit(&m);
}

TEST(StrMap, OwnedValuesAreFreed) {
  // Run under the leak checker: every replaced, deleted and cleared value must be freed.
  str_map_t *m = str_map_new(STR_MAP_KEY_COPY | STR_MAP_VAL_FREE);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(str_map_set(m, "a", os_strdup("1")), 0);
  ASSERT_EQ(str_map_set(m, "b", os_strdup("2")), 0);
  ASSERT_EQ(str_map_set(m, "a", os_strdup("3")), 0);  // the old "1" is freed
  EXPECT_STREQ(sval(m, "a"), "3");
  void *same = str_map_get(m, "b");
  ASSERT_EQ(str_map_set(m, "b", same), 0);  // setting the same block again keeps it
  EXPECT_STREQ(sval(m, "b"), "2");
  EXPECT_EQ(str_map_del(m, "b"), 0);
  EXPECT_EQ(str_map_del(m, "b"), -1);
  str_map_free(m);
}

TEST(StrMap, SortedBinarySearchAndLongerValue) {
  str_map_t m;
  str_map_init(&m, STR_MAP_KEY_COPY | STR_MAP_VAL_COPY | STR_MAP_SORTED);
  for (const char *k : {"m", "c", "x", "a", "q"}) ASSERT_EQ(str_map_set(&m, k, k), 0);
  std::vector<std::string> keys;
  for (int i = 0; i < static_cast<int>(m.count); i++) keys.push_back(str_map_get_key(&m, i));
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "c", "m", "q", "x"}));
  EXPECT_EQ(str_map_find(&m, "a"), 0);
  EXPECT_EQ(str_map_find(&m, "q"), 3);
  EXPECT_EQ(str_map_find(&m, "b"), -1);
  EXPECT_EQ(str_map_find(&m, "zz"), -1);
  // A shorter value is written in place, a longer one in a new block: the position and key stay.
  ASSERT_EQ(str_map_set(&m, "m", ""), 0);
  EXPECT_STREQ(sval(&m, "m"), "");
  ASSERT_EQ(str_map_set(&m, "m", "a much longer value than before"), 0);
  EXPECT_EQ(str_map_find(&m, "m"), 2);
  EXPECT_STREQ(str_map_get_key(&m, 2), "m");
  EXPECT_STREQ(static_cast<const char *>(str_map_get_val(&m, 2)), "a much longer value than before");
  EXPECT_EQ(m.count, 5u);
  str_map_exit(&m);
}

TEST(StrMap, FlagsOneHundredOneSortedLater) {
  str_map_t m;
  str_map_init(&m, 0x101);
  for (const char *k : {"d", "b", "e", "a", "c"}) ASSERT_EQ(str_map_add(&m, k, "v"), 0);
  EXPECT_EQ(str_map_find(&m, "a"), 3);  // unsorted: order of insertion
  str_map_sort(&m);
  EXPECT_TRUE(m.flags & STR_MAP_SORTED);
  for (int i = 0; i < 5; i++) EXPECT_EQ(str_map_get_key(&m, i)[0], 'a' + i);
  ASSERT_EQ(str_map_add(&m, "bb", "w"), 0);  // added in order in a sorted map
  EXPECT_EQ(str_map_find(&m, "bb"), 2);
  EXPECT_EQ(str_map_find(&m, "e"), 5);
  str_map_exit(&m);
}

TEST(StrMap, AddKeepsDuplicatesFindGivesTheFirst) {
  str_map_t m;
  str_map_init(&m, STR_MAP_KEY_COPY | STR_MAP_VAL_COPY);
  ASSERT_EQ(str_map_add(&m, "k", "1"), 0);
  ASSERT_EQ(str_map_add(&m, "k", "2"), 0);
  EXPECT_EQ(m.count, 2u);
  EXPECT_STREQ(sval(&m, "k"), "1");
  str_map_sort(&m);
  EXPECT_STREQ(sval(&m, "k"), "1");  // equal keys keep their order
  ASSERT_EQ(str_map_del(&m, "k"), 0);
  EXPECT_STREQ(sval(&m, "k"), "2");
  str_map_exit(&m);
}

TEST(StrMap, GrowthAndRanges) {
  str_map_t m;
  str_map_init(&m, STR_MAP_KEY_COPY | STR_MAP_VAL_COPY | STR_MAP_SORTED);
  char key[16];
  for (int i = 0; i < 300; i++) {
    snprintf(key, sizeof key, "k%05d", (i * 7919) % 300);
    ASSERT_EQ(str_map_set(&m, key, key), 0);
    if (i == 15) {
      EXPECT_EQ(m.capacity, 16u);
    }
    if (i == 16) {
      EXPECT_EQ(m.capacity, 64u);
    }
  }
  EXPECT_EQ(m.capacity, 1024u);  // 16, 64, 256, 1024
  EXPECT_EQ(m.count, 300u);
  for (int i = 0; i < 300; i++) {
    snprintf(key, sizeof key, "k%05d", i);
    ASSERT_EQ(str_map_find(&m, key), i);
  }
  EXPECT_EQ(str_map_get_key(&m, 300), nullptr);  // index equal to the count
  EXPECT_EQ(str_map_get_val(&m, 300), nullptr);
  EXPECT_EQ(str_map_get_key(&m, -1), nullptr);
  str_map_clear(&m);
  EXPECT_EQ(m.count, 0u);
  EXPECT_EQ(str_map_get(&m, "k00001"), nullptr);
  str_map_exit(&m);
}

}  // namespace
