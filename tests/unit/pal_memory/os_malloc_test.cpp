// Allocator hooks and their wrappers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libpal/memory/os_malloc.h"

// Checks the string duplicates, the formatted printer and the zeroed allocation at their edges:
// null, empty and cut-off input, and sizes whose product is too large. Results come from the
// allocation wrappers, so they go back through os_free.
TEST(OsMalloc, StrdupForms) {
  EXPECT_EQ(os_strdup(nullptr), nullptr);
  char *e = os_strdup("");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e, "");
  os_free(e);
  struct { const char *in; size_t max; const char *want; } rows[] = {
      {"abcdef", 3, "abc"}, {"abcdef", 10, "abcdef"}, {"abcdef", 0, ""}, {"", 5, ""}};
  for (auto &r : rows) {
    // A maximum of 0 still yields an allocated empty string, unlike a null source.
    char *s = os_strndup(r.in, r.max);
    EXPECT_STREQ(s, r.want) << r.in << " " << r.max;
    os_free(s);
  }
  char *z = os_strdup_empty();
  EXPECT_STREQ(z, "");
  os_free(z);
}

TEST(OsMalloc, AsprintfAndCalloc) {
  char *out = reinterpret_cast<char *>(1);
  EXPECT_EQ(os_asprintf(&out, "%s", ""), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "");
  os_free(out);
  EXPECT_EQ(os_asprintf(&out, "%d-%s", 42, "x"), 4);
  EXPECT_STREQ(out, "42-x");
  os_free(out);
  EXPECT_EQ(os_calloc(0x10000, 0x10000), nullptr);  // product beyond 32 bits
  // This product does not fit size_t, so a plain multiplication would wrap around.
  EXPECT_EQ(os_calloc(SIZE_MAX / 2, 4), nullptr);
  auto *p = static_cast<unsigned char *>(os_calloc(16, 4));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; i++) EXPECT_EQ(p[i], 0);
  os_free(p);
  EXPECT_EQ(os_strnlen("abc", 2), 2u);
  EXPECT_EQ(os_strnlen("abc", 9), 3u);
}

TEST(OsMalloc, ContainersUseTheHooks) {
  // Each string is too long for in-place storage, so vector and strings all allocate.
  std::vector<std::string> v(100, std::string(100, 'x'));
  EXPECT_EQ(v[99].size(), 100u);
}
