// Tests of URL argument lists: values read percent-decoded, pairs appended
// with escaped values, and pairs that do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/capture.h"
#include "libpal/string/str_kv.h"

namespace {

TEST(StrUrlArgs, Get) {
  // The list is split before values are decoded, so %3D and %26 inside a value become '=' and '&'
  // without starting a new pair. An incomplete escape at the end, as in "%41%2", is dropped and
  // leaves "A".
  struct {
    const char *text, *key;
    int rc;
    const char *value;
  } rows[] = {
      {"a=1&b=x%20y&c=3", "b", 0, "x y"},
      {"a=1&b=x%20y", "a", 0, "1"},
      {"q=a%3Db%26c", "q", 0, "a=b&c"},
      {"p=a+b", "p", 0, "a+b"},  // '+' stays
      {"a=1&b=2", "z", -1, ""},
      {"&&a=%41%2", "a", 0, "A"},
      {"", "a", -1, ""},
  };
  for (auto &r : rows) {
    char out[32] = "stale";
    EXPECT_EQ(str_url_args_get(r.text, r.key, out, sizeof out), r.rc) << r.text;
    // Compared for failures too: an absent key must empty the buffer.
    EXPECT_STREQ(out, r.value) << r.text;
  }
  char small[3];
  FdCapture log;
  EXPECT_EQ(str_url_args_get("k=abcd", "k", small, sizeof small), -1);
}

TEST(StrUrlArgs, Add) {
  // The array must hold a string before the first call. An empty one receives no leading '&'.
  char buf[64] = "";
  EXPECT_EQ(str_url_args_add(buf, sizeof buf, "a", "b&c d"), buf);
  EXPECT_STREQ(buf, "a=b%26c%20d");
  EXPECT_EQ(str_url_args_add(buf, sizeof buf, "p", "/x"), buf);
  EXPECT_STREQ(buf, "a=b%26c%20d&p=/x");
  EXPECT_EQ(str_url_args_add(buf, sizeof buf, "e", ""), buf);
  EXPECT_STREQ(buf, "a=b%26c%20d&p=/x&e=");
  char out[32];
  ASSERT_EQ(str_url_args_get(buf, "a", out, sizeof out), 0);
  EXPECT_STREQ(out, "b&c d");  // reads back

  char small[12] = "a=1";
  FdCapture log;
  // 3 + 10 characters exceed the 11 that fit beside the NUL. The old text is kept whole, so the
  // next call can append to it.
  EXPECT_EQ(str_url_args_add(small, sizeof small, "key", "v v"), nullptr);  // "&key=v%20v" does not fit
  EXPECT_STREQ(small, "a=1");
  EXPECT_EQ(str_url_args_add(small, sizeof small, "key", "vvv"), small);  // exactly 11 characters
  EXPECT_STREQ(small, "a=1&key=vvv");
}

}  // namespace
