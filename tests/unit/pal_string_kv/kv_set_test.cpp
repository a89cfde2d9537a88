// Tests of editing key-value lists by mode, and of fields, tokens, table
// lookups and substrings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/capture.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_kv.h"

namespace {

// The list is taken apart and joined again, so its form can change even where the values do not:
// empty records vanish and the complete separator string is put between records.
TEST(StrKvSet, Modes) {
  // When the mode does not apply, as with STR_KV_SET_EXIST on an absent key, the text keeps its
  // records and the call still returns 0. Deleting removes duplicates too: "a=1;a=2" becomes
  // empty. A new record goes to the end, while a replaced one keeps its place.
  struct {
    const char *text, *seps;
    int mode;
    const char *key, *value, *want;
  } rows[] = {
      {"a=1;b=2", ";", STR_KV_SET_ALWAYS, "b", "9", "a=1;b=9"},
      {"a=1;b=2", ";", STR_KV_SET_ALWAYS, "c", "9", "a=1;b=2;c=9"},
      {"a=1;b=2", ";", STR_KV_DEL_EXIST, "a", "", "b=2"},
      {"a=1;b=2", ";", STR_KV_SET_EXIST, "c", "9", "a=1;b=2"},
      {"a=1;b=2", ";", STR_KV_SET_EXIST, "a", "7", "a=7;b=2"},
      {"a=1;b=2", ";", STR_KV_SET_NOT_EXIST, "a", "7", "a=1;b=2"},
      {"a=1;b=2", ";", STR_KV_SET_NOT_EXIST, "c", "7", "a=1;b=2;c=7"},
      {"a=1;b=2", ";", STR_KV_DEL_EXIST, "c", "", "a=1;b=2"},
      {"", ";", STR_KV_SET_ALWAYS, "a", "1", "a=1"},
      {";;a=1;;", ";", STR_KV_SET_ALWAYS, "b", "2", "a=1;b=2"},   // empty records dropped
      {"ab=1;a=2", ";", STR_KV_SET_ALWAYS, "a", "3", "ab=1;a=3"},  // "ab=" is not key "a"
      {"a;b=2", ";", STR_KV_SET_ALWAYS, "a", "1", "a;b=2;a=1"},    // "a" without '=' is not key "a"
      {"a=1\r\nb=2", "\r\n", STR_KV_SET_ALWAYS, "c", "3", "a=1\r\nb=2\r\nc=3"},
      {"a=1\nb=2", "\r\n", STR_KV_SET_ALWAYS, "b", "5", "a=1\r\nb=5"},  // joined with the whole set
      {"a=1;a=2", ";", STR_KV_DEL_EXIST, "a", "", ""},
  };
  for (auto &r : rows) {
    char buf[64];
    // The edit happens in place, so the array must be writable and have spare room for an appended
    // record.
    strcpy(buf, r.text);
    EXPECT_EQ(str_kv_set(buf, sizeof buf, r.seps, r.mode, r.key, r.value), 0) << r.text;
    EXPECT_STREQ(buf, r.want) << r.text << " mode " << r.mode << " key " << r.key;
  }
}

TEST(StrKvSet, ResultThatDoesNotFitLeavesTheTextUnchanged) {
  // The text has 7 characters. Adding ";c=secret" would make 16 and a NUL, too much for 12 bytes,
  // while ";c=x" makes 11 and just fits.
  char buf[12] = "a=1;b=2";
  FdCapture log;
  EXPECT_EQ(str_kv_set(buf, sizeof buf, ";", STR_KV_SET_ALWAYS, "c", "secret"), -1);
  EXPECT_STREQ(buf, "a=1;b=2");
  std::string text = log.Text();
  EXPECT_NE(text.find("key=[c]"), std::string::npos);
  EXPECT_EQ(text.find("secret"), std::string::npos);  // values are never logged
  // Exactly fitting: 11 characters and the NUL.
  EXPECT_EQ(str_kv_set(buf, sizeof buf, ";", STR_KV_SET_ALWAYS, "c", "x"), 0);
  EXPECT_STREQ(buf, "a=1;b=2;c=x");
}

TEST(StrKvSet, UnknownModeIsRefused) {
  char buf[16] = "a=1";
  FdCapture log;
  // An unknown mode returns -1, which sets it apart from a valid mode that finds nothing to do and
  // returns 0.
  EXPECT_EQ(str_kv_set(buf, sizeof buf, ";", 7, "a", "2"), -1);
  EXPECT_STREQ(buf, "a=1");
  EXPECT_NE(log.Text().find("unkown(7)"), std::string::npos);
}

TEST(StrField, Fields) {
  // Neighbouring separators are not merged: "a::c" has an empty field 1, and "a:" ends with an
  // empty field. For the same reason an empty text has one field, number 0. Negative and too large
  // numbers give null, so an empty field can be told from an absent one.
  struct {
    const char *text, *seps;
    int n;
    const char *want;  // NULL: no such field
  } rows[] = {
      {"a:b:c", ":", 2, "c"}, {"a:b:c", ":", 3, nullptr}, {"a:b:c", ":", 0, "a"}, {"a::c", ":", 1, ""},
      {"a::c", ":", 2, "c"},  {"", ":", 0, ""},           {"a", ":", 1, nullptr}, {"a b,c", " ,", 2, "c"},
      {"a:", ":", 1, ""},     {"a:b", ":", -1, nullptr},
  };
  for (auto &r : rows) {
    char out[16] = "stale";
    char *got = str_get_field_buf(r.text, r.seps, r.n, out, sizeof out);
    if (r.want == nullptr) {
      EXPECT_EQ(got, nullptr) << r.text << " " << r.n;
    } else {
      // Success returns the caller's buffer itself.
      ASSERT_EQ(got, out) << r.text << " " << r.n;
      EXPECT_STREQ(out, r.want) << r.text << " " << r.n;
    }
  }
  char small[3];
  EXPECT_EQ(str_get_field_buf("a:bcd", ":", 1, small, sizeof small), nullptr);  // "bcd" and NUL need 4
  // A field that does not fit is not cut short; the buffer is emptied.
  EXPECT_STREQ(small, "");
  EXPECT_EQ(str_get_field_buf("a:bc", ":", 1, small, sizeof small), small);
}

TEST(StrField, KeyAndValue) {
  char k[8], v[8];
  // Key and value are the first two fields, so a further "=w" is dropped. This differs from
  // str_kv_get, which splits once and would return "v=w".
  EXPECT_EQ(str_get_key_and_val("k=v=w", "=", k, sizeof k, v, sizeof v), 0);
  EXPECT_STREQ(k, "k");
  EXPECT_STREQ(v, "v");
  // An empty value is accepted, whereas a text without the separator is an error.
  EXPECT_EQ(str_get_key_and_val("k=", "=", k, sizeof k, v, sizeof v), 0);
  EXPECT_STREQ(v, "");
  EXPECT_EQ(str_get_key_and_val("k", "=", k, sizeof k, v, sizeof v), -1);
  // Nine characters and a NUL do not fit in 8 bytes. A key that is too long fails the call just as
  // a value that is too long does in the next case.
  EXPECT_EQ(str_get_key_and_val("longkey12=v", "=", k, sizeof k, v, sizeof v), -1);
  EXPECT_EQ(str_get_key_and_val("k=longvalue", "=", k, sizeof k, v, sizeof v), -1);
}

TEST(StrToken, InPlaceAndCopy) {
  // Unlike fields, tokens merge runs of separators and skip leading ones, so the two blanks in
  // front and in the middle produce no empty tokens. The array is writable because this variant
  // works inside the text.
  char text[] = "  one  two,three ";
  EXPECT_STREQ(str_get_token_n(text, " ,", 1), "two");
  char text2[] = "a b";
  EXPECT_EQ(str_get_token_n(text2, " ", 2), nullptr);
  struct {
    const char *text;
    int n;
    const char *want;
  } rows[] = {{"  one  two,three ", 0, "one"}, {"  one  two,three ", 2, "three"}, {"x", 1, nullptr},
              {"", 0, nullptr},                {",,,", 0, nullptr}};
  for (auto &r : rows) {
    // The copying variant leaves its input alone, so it can take literals, and the block it
    // returns belongs to the caller.
    char *got = str_get_token_dup(r.text, " ,", r.n);
    if (r.want == nullptr) {
      EXPECT_EQ(got, nullptr) << r.text;
    } else {
      ASSERT_NE(got, nullptr) << r.text;
      EXPECT_STREQ(got, r.want);
    }
    // This also runs for the rows without a token, where the pointer is null.
    os_free(got);
  }
}

TEST(StrToken, TableLookupAndGrep) {
  // The device name occurs twice with different sizes to show which line is taken, and the line
  // endings are mixed to show that a CR does not end up in the last token.
  const char *table =
      "Filesystem Size Used\r\n"
      "/dev/sda1  100G 40G\r\n"
      "tmpfs      2G   1G\n"
      "/dev/sda1  999G 1G\n";
  struct {
    // kf is the number of the token compared with the key, and vf the number of the token
    // returned, both counted from 0. The heading is treated like any other line: "Size" at 1 gives
    // "Used" at 2. A matching line without token vf gives null.
    const char *key;
    int kf, vf;
    const char *want;
  } rows[] = {
      {"tmpfs", 0, 2, "1G"},      {"/dev/sda1", 0, 1, "100G"},  // the first matching line
      {"100G", 1, 0, "/dev/sda1"}, {"nothing", 0, 1, nullptr},
      {"tmpfs", 0, 7, nullptr},    {"Size", 1, 2, "Used"},
  };
  for (auto &r : rows) {
    char *got = str_table_lookup(table, " ", r.key, r.kf, r.vf);
    if (r.want == nullptr) {
      EXPECT_EQ(got, nullptr) << r.key;
    } else {
      ASSERT_NE(got, nullptr) << r.key;
      EXPECT_STREQ(got, r.want) << r.key;
    }
    os_free(got);
  }
  // Here the line has to contain the text somewhere, so "tmp" finds the tmpfs line, while the
  // lookup above compares a whole token.
  char *g = str_table_grep(table, "tmp", " ", 1);
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g, "2G");
  os_free(g);
  g = str_table_grep(table, "sda", " ", 2);
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g, "40G");
  os_free(g);
  EXPECT_EQ(str_table_grep(table, "tmpfs", " ", 5), nullptr);  // the first hit lacks token 5
  EXPECT_EQ(str_table_grep(table, "zzz", " ", 0), nullptr);
  // A value token is trimmed of what the delimiters left around it.
  g = str_table_lookup("k:\tv \n", ":", "k", 0, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g, "v");
  os_free(g);
}

TEST(StrSubstr, Buffers) {
  // The length is limited by the end of the text and by the buffer: size 4 leaves room for 3
  // characters, and the result is cut without an error. A start at or beyond the end gives an
  // empty result, and the buffer is still returned.
  struct {
    const char *text;
    size_t start, length, size;
    const char *want;
  } rows[] = {
      {"abcdef", 1, 3, 16, "bcd"}, {"abcdef", 4, 9, 16, "ef"}, {"abcdef", 6, 2, 16, ""},
      {"abcdef", 9, 2, 16, ""},    {"abcdef", 0, 6, 4, "abc"}, {"abcdef", 2, 0, 16, ""},  // length 0: empty
  };
  for (auto &r : rows) {
    char out[16] = "stale";
    EXPECT_EQ(str_substr_buf(r.text, r.start, r.length, out, r.size), out);
    EXPECT_STREQ(out, r.want) << r.text << " " << r.start << " " << r.length;
  }
  char out[8] = "stale";
  FdCapture log;
  // The failed assertion is logged, but the process goes on and the caller receives an empty
  // string.
  EXPECT_EQ(str_substr_buf(nullptr, 0, 1, out, sizeof out), out);
  EXPECT_STREQ(out, "");
  EXPECT_NE(log.Text().find("expr[srcstr != NULL]: assert failed"), std::string::npos);
}

TEST(StrSubstr, Allocations) {
  char *s = str_substr("abcdef", 2, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "cde");
  os_free(s);
  // Ten characters are requested from index 5 of six, so one is returned.
  s = str_substr("abcdef", 5, 10);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "f");
  os_free(s);
  // A start equal to the length already counts as outside. The allocating form answers with null
  // where the buffer form gives an empty string.
  EXPECT_EQ(str_substr("abc", 3, 1), nullptr);
  EXPECT_EQ(str_substr("abc", 7, 1), nullptr);
}

TEST(StrSubstr, CutAtLastSeparator) {
  // The text is first limited to size - 1 characters, then cut at the last separator among them.
  // The cut happens even if nothing had to be shortened, so a caller loses the last word of a text
  // that fits.
  struct {
    const char *text;
    size_t size;
    const char *want;
  } rows[] = {
      {"one two three", 10, "one two"},  // first 9 characters "one two t", cut at the last blank
      {"one two", 8, "one"},             // the whole text fits, still cut at its last blank
      {"onetwothree", 6, "onetw"},       // no blank among them: kept whole
      {"a b", 2, "a"},
  };
  for (auto &r : rows) {
    char out[32];
    EXPECT_EQ(str_get_sep_max_substr_buf(r.text, ' ', out, r.size), out);
    EXPECT_STREQ(out, r.want) << r.text << " " << r.size;
  }
  char out[4];
  FdCapture log;
  // The smallest accepted size is 2, one character and the NUL. A smaller one gives null and logs
  // the failed condition.
  EXPECT_EQ(str_get_sep_max_substr_buf("abc", ' ', out, 1), nullptr);
  EXPECT_NE(log.Text().find("expr[blen>=2]"), std::string::npos);
}

}  // namespace
