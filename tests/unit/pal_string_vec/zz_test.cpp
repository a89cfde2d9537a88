// Double-NUL lists: splitting with a limit, measuring, copying, searching and
// loading into a vector.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/capture.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_vector.h"

namespace {

const char kThree[] = "ab\0c\0def\0";  // the literal adds the closing NUL: 10 bytes

TEST(StrZz, SplitWithLimit) {
  const char *items[3];
  int size = 0;
  EXPECT_EQ(str_split_zz(kThree, items, 3, &size), 3);
  EXPECT_EQ(size, 10);
  EXPECT_STREQ(items[0], "ab");
  EXPECT_STREQ(items[2], "def");
  {
    FdCapture log;
    EXPECT_EQ(str_split_zz(kThree, items, 2, &size), -1);
    EXPECT_NE(log.Text().find("[ab] error: more '0' sep, max_sep=2"), std::string::npos);
  }
  size = 0;
  EXPECT_EQ(str_split_zz(kThree, nullptr, 1, &size), 0);  // measuring only
  EXPECT_EQ(size, 10);
  EXPECT_EQ(str_split_zz("", items, 3, &size), 0);
  EXPECT_EQ(size, 1);
}

TEST(StrZz, DupLenFind) {
  char *d = str_zz_dup(kThree, 3);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(memcmp(d, kThree, 10), 0);
  os_free(d);
  {
    FdCapture log;
    EXPECT_EQ(str_zz_dup(kThree, 2), nullptr);
  }
  EXPECT_EQ(str_zz_len(kThree, 0), 8);
  EXPECT_EQ(str_zz_len(kThree, 8), -1);  // the pair lies beyond the limit
  EXPECT_EQ(str_zz_len(kThree, 10), 8);
  const char empty[2] = {0, 0};
  EXPECT_EQ(str_zz_len(empty, 2), 0);
  EXPECT_EQ(str_zz_find(kThree, "c"), 1);
  EXPECT_EQ(str_zz_find(kThree, "def"), 2);
  EXPECT_EQ(str_zz_find(kThree, "de"), -1);
}

TEST(StrZz, LoadIntoVector) {
  str_vector_t v;
  str_vector_init(&v, STR_VEC_OWN);
  str_vector_push_back(&v, "old");
  EXPECT_EQ(str_vector_load_zz(kThree, -1, &v), 0);
  EXPECT_EQ(std::vector<std::string>(v.data, v.data + v.count), (std::vector<std::string>{"ab", "c", "def"}));
  EXPECT_EQ(v.data[3], nullptr);
  EXPECT_EQ(str_vector_load_zz(kThree, 5, &v), 0);  // "ab" and "c" lie within 5 bytes
  EXPECT_EQ(std::vector<std::string>(v.data, v.data + v.count), (std::vector<std::string>{"ab", "c"}));
  EXPECT_EQ(str_vector_load_zz(kThree, 4, &v), 0);  // "c" would end past the size: not taken
  EXPECT_EQ(v.count, 1u);
  str_vector_exit(&v);
}

}  // namespace
