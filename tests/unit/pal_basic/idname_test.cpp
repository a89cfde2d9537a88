// Id/name tables: lookups by id, name and pointer, renaming and sorting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "libpal/basic/verror.h"

// Rows are in ascending id order, which the bisecting idname_bget needs. The ids differ from their
// indexes, unlike those in g_dense.
static const idname_t g_levels[] = {{2, "crit"}, {3, "err"}, {4, "warn"}, {6, "info"}, {7, "dbg"}, {8, "verb"}};
static const idname_t g_dense[] = {{0, "zero"}, {1, "one"}, {2, nullptr}, {3, "three"}};

TEST(Idname, GetByIndexScanAndBisection) {
  EXPECT_STREQ(idname_get(1, g_dense, 4), "one");
  EXPECT_EQ(idname_get(2, g_dense, 4), nullptr);  // a row may have no name
  // Id 7 stands at index 4 and lies beyond the table's six rows, so it can only be found by
  // searching.
  EXPECT_STREQ(idname_get(7, g_levels, 6), "dbg");
  EXPECT_STREQ(idname_bget(7, g_levels, 6), "dbg");
  EXPECT_STREQ(idname_bget(2, g_levels, 6), "crit");
  EXPECT_STREQ(idname_bget(8, g_levels, 6), "verb");
  EXPECT_STREQ(idname_get(5, g_levels, 6), "unkown(5)");
  EXPECT_STREQ(idname_bget(-3, g_levels, 6), "unkown(-3)");
  // With a length of 0 no row counts, so any id is a miss.
  EXPECT_STREQ(idname_get(0, g_levels, 0), "unkown(0)");
}

TEST(Idname, MissTextIsPerThread) {
  const char *mine = idname_get(41, g_levels, 6);
  std::string other;
  // The text is copied into a string inside the thread, because it belongs to that thread and may
  // not outlive it.
  std::thread t([&] { other = idname_get(42, g_levels, 6); });
  t.join();
  EXPECT_STREQ(mine, "unkown(41)");
  EXPECT_EQ(other, "unkown(42)");
}

TEST(Idname, FindByNameAndPointer) {
  EXPECT_EQ(idname_find("warn", g_levels, 6), 4);
  EXPECT_EQ(idname_find("WARN", g_levels, 6), -1);
  EXPECT_EQ(idname_find("three", g_dense, 4), 3);  // the null-named row is skipped
  EXPECT_EQ(idname_find("x", g_dense, 4), -1);
  char copy[] = "warn";
  // The text is equal but the address differs, so a search by pointer must miss.
  EXPECT_EQ(idname_find_ptr(copy, g_levels, 6), -1);
  EXPECT_EQ(idname_find_ptr(g_levels[2].name, g_levels, 6), 4);
}

TEST(Idname, SetAndSort) {
  idname_t t[] = {{9, "nine"}, {1, "one"}, {5, "five"}, {0, "zero"}};
  // The row is chosen by id, not position: id 5 stands at index 2.
  EXPECT_EQ(idname_set(5, t, 4, "FIVE"), 0);
  EXPECT_STREQ(t[2].name, "FIVE");
  EXPECT_EQ(idname_set(6, t, 4, "six"), -1);
  idname_sort(t, 4);
  int ids[] = {0, 1, 5, 9};
  for (int i = 0; i < 4; i++) EXPECT_EQ(t[i].id, ids[i]);
  EXPECT_STREQ(idname_bget(5, t, 4), "FIVE");
  EXPECT_STREQ(idname_get(1, t, 4), "one");  // index 1 holds id 1
}
