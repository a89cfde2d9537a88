// Tests of key-value record lookups: by key with separators, trimming,
// quotes and brackets, the reverse lookup, word lists and boolean words.
#include <gtest/gtest.h>

#include <string>

#include "common/capture.h"
#include "libpal/string/str_bool.h"
#include "libpal/string/str_kv.h"

namespace {

TEST(StrKvGet, ByKey) {
  // The separators form a set of characters, and records are examined from left to right until the
  // key matches. An empty set makes the whole text one record.
  struct {
    const char *text, *seps, *key;
    int rc;
    const char *value;
  } rows[] = {
      {"a=1;b= 2 ;c=3", ";", "b", 0, "2"},
      {"a=1;b= 2 ;c=3", ";", "c", 0, "3"},
      {"a=1;nokv;b=2", ";", "b", -1, ""},           // a record without '=' ends the lookup
      {";;a=1;;;b=2;", ";", "b", 0, "2"},            // empty records are skipped
      {" a = x y ;b=2", ";", "a", 0, "x y"},        // key and value trimmed, inner blanks kept
      {"a=1&b=2", "&;", "b", 0, "2"},
      {"a=1;b=2", ";", "B", -1, ""},                // keys compare exactly
      {"ab=1;b=2", ";", "b", 0, "2"},
      {"a=x=y", ";", "a", 0, "x=y"},                 // split at the first '='
      {"a=;b=2", ";", "a", 0, ""},
      {"a=1;a=2", ";", "a", 0, "1"},                 // the first record wins
      {"", ";", "a", -1, ""},
      {"a=1", "", "a", 0, "1"},
  };
  for (auto &r : rows) {
    // The old content makes an untouched buffer visible in the successful rows; after a failure
    // these rows do not look at the buffer.
    char out[64] = "stale";
    int rc = str_kv_get(r.text, r.seps, r.key, out, sizeof out);
    EXPECT_EQ(rc, r.rc) << r.text << " key " << r.key;
    if (r.rc == 0) {
      EXPECT_STREQ(out, r.value) << r.text;
    }
  }
}

TEST(StrKvGet, OtherKvCharacterAndLines) {
  char out[64];
  // The character between key and value is a parameter here, and the blank after the colon is
  // trimmed from the value.
  EXPECT_EQ(str_kv_get_imp("name: qx\nlevel: 3", "\n", ':', "level", out, sizeof out), 0);
  EXPECT_STREQ(out, "3");
  // The value comes back without the CR of its line ending.
  EXPECT_EQ(str_kv_get_line("a=1\r\nb=two\r\n", "b", out, sizeof out), 0);
  EXPECT_STREQ(out, "two");
  EXPECT_EQ(str_kv_get_line("a=1\rb=2", "b", out, sizeof out), 0);  // CR alone ends a record too
  EXPECT_STREQ(out, "2");
  EXPECT_EQ(str_kv_get_line("a=1\nb=2", "c", out, sizeof out), -1);
}

TEST(StrKvGet, ValueThatDoesNotFitIsAFailure) {
  char out[4] = "xyz";
  FdCapture log;
  // "12345" needs 6 bytes and the array has 4. The value is not cut to fit: the output is emptied,
  // and the return value is the same -1 as for an absent key.
  EXPECT_EQ(str_kv_get("k=12345", ";", "k", out, sizeof out), -1);
  EXPECT_STREQ(out, "");
  EXPECT_NE(log.Text().find("need_size="), std::string::npos);
}

TEST(StrKvGet, OverlongRecordFailsTheLookup) {
  // The record for "a" is 9002 bytes long and stands in front of "b". The walk has to pass it, so
  // the lookup fails although the wanted record itself is short.
  std::string text = "a=" + std::string(9000, 'x') + ";b=2";
  char out[16];
  FdCapture log;
  EXPECT_EQ(str_kv_get(text.c_str(), ";", "b", out, sizeof out), -1);
  EXPECT_NE(log.Text().find("need_len="), std::string::npos);
}

TEST(StrKvGet, Unquote) {
  // Blanks are trimmed first, then one enclosing pair of single quotes, double quotes or square
  // brackets is removed. Both ends must match, so 'x" stays as it is, and a lone quote character
  // is not a pair with itself.
  struct {
    const char *text;
    const char *value;
  } rows[] = {
      {"k='a b'", "a b"}, {"k=\"x\"", "x"},   {"k=[1,2]", "1,2"}, {"k=\"", "\""},
      {"k=''", ""},       {"k='x\"", "'x\""}, {"k=\"'x'\"", "'x'"},  // one pair only
      {"k= 'v' ", "v"},   {"k=plain", "plain"},
  };
  for (auto &r : rows) {
    char out[64];
    ASSERT_EQ(str_kv_get_unquote(r.text, ";", '=', "k", out, sizeof out), 0) << r.text;
    EXPECT_STREQ(out, r.value) << r.text;
  }
  char out[64];
  // The line variant takes no separator or key-value character; it works on lines with '='.
  EXPECT_EQ(str_kv_get_line_unquote("a=1\nk=\"v w\"\n", "k", out, sizeof out), 0);
  EXPECT_STREQ(out, "v w");
  EXPECT_EQ(str_kv_get_line_unquote("a=1\nk=\"v w\"\n", "z", out, sizeof out), -1);
}

TEST(StrKvGet, Bracket) {
  // The text between the brackets is returned, and whatever stands before or after them in the
  // value is ignored. A value such as ]a[ has both characters but fails, because its last ']'
  // comes before its first '['.
  struct {
    const char *text;
    int rc;
    const char *value;
  } rows[] = {
      {"list=[a, b]\n", 0, "a, b"},
      {"x=1\nlist = pre[a[b]c]post\n", 0, "a[b]c"},  // first '[' to last ']'
      {"list=[]", 0, ""},
      {"list=a]", -1, ""},
      {"list=[a", -1, ""},
      {"list=]a[", -1, ""},
      {"other=[a]", -1, ""},
  };
  for (auto &r : rows) {
    char out[64] = "stale";
    EXPECT_EQ(str_kv_get_bracket(r.text, "list", out, sizeof out), r.rc) << r.text;
    if (r.rc == 0) {
      EXPECT_STREQ(out, r.value) << r.text;
    }
  }
  char small[3];
  FdCapture log;
  // "abc" needs 4 bytes with its NUL, one more than the array offers.
  EXPECT_EQ(str_kv_get_bracket("list=[abc]", "list", small, sizeof small), -1);
}

TEST(StrKvGet, FindKeyByValue) {
  // The search runs in text order, so the value "2" gives b and not c. A record without '=' does
  // not end this search, in contrast to str_kv_get. An empty value is a legal search text and
  // matches a record such as "a=", but not the absence of a match.
  struct {
    const char *text, *value;
    int rc;
    const char *key;
  } rows[] = {
      {"a=1;b=2;c=2", "2", 0, "b"},
      {"noeq;b = x ;c=y", "x", 0, "b"},  // records without '=' are skipped
      {"a=1;b=2", "3", -1, ""},
      {"a=1;b=2", "", -1, ""},
      {"a=;b=2", "", 0, "a"},
  };
  for (auto &r : rows) {
    char out[32];
    EXPECT_EQ(str_kv_find_key(r.text, ";", '=', r.value, out, sizeof out), r.rc) << r.text;
    if (r.rc == 0) {
      EXPECT_STREQ(out, r.key) << r.text;
    }
  }
}

TEST(StrKvGet, ListFind) {
  // Items are trimmed before they are compared. The result is 0 for found and not a position: b is
  // the second item and c the third, yet both give 0.
  EXPECT_EQ(str_list_find("a, b ,c", ",", "b"), 0);
  EXPECT_EQ(str_list_find("a, b ,c", ",", "c"), 0);
  EXPECT_EQ(str_list_find("a,,b", ",", ""), -1);  // empty items never match
  EXPECT_EQ(str_list_find("a, ,b", ",", ""), -1);
  EXPECT_EQ(str_list_find("ab,c", ",", "a"), -1);
  // Either character of the set separates items, so the blank splits "y z" here.
  EXPECT_EQ(str_list_find("x|y z", "| ", "z"), 0);
  EXPECT_EQ(str_list_find("", ",", "a"), -1);
}

TEST(StrKvGet, ModeNames) {
  EXPECT_STREQ(str_kv_mode_name(1), "set_always");
  EXPECT_STREQ(str_kv_mode_name(2), "set_not_exist");
  EXPECT_STREQ(str_kv_mode_name(3), "set_exist");
  EXPECT_STREQ(str_kv_mode_name(4), "del_exist");
  // A number that matches no mode is put into the returned text. The str_kv_set test for a refused
  // mode searches the log for the same form.
  EXPECT_STREQ(str_kv_mode_name(9), "unkown(9)");
}

TEST(StrBool, Words) {
  // The answer has three values: 1 for these words, 0 for their opposites and -1 for anything
  // else. Letter case is ignored.
  for (const char *w : {"true", "t", "yes", "y", "on", "up", "running", "enabled", "available", "YES", "On", "TrUe",
                        "AVAILABLE"})
    EXPECT_EQ(str_to_bool(w), 1) << w;
  for (const char *w : {"false", "f", "no", "n", "off", "down", "unused", "disabled", "unavailable", "Off", "NO",
                        "Disabled"})
    EXPECT_EQ(str_to_bool(w), 0) << w;
  // The whole text must be one of the words: blanks are not trimmed, beginnings such as "tru" do
  // not count, and digits are not accepted. In the last entry the hexadecimal escape ends before
  // the n, which gives three bytes with a non-ASCII one in the middle.
  for (const char *w : {"", " yes", "yes ", "1", "0", "tru", "enable", "ja", "o\xcen"})
    EXPECT_EQ(str_to_bool(w), -1) << w;
  EXPECT_EQ(str_to_bool(nullptr), -1);
  // The longest accepted word, "unavailable", has 11 characters, so both of these texts exceed it;
  // the second even starts with that word.
  EXPECT_EQ(str_to_bool("yesyesyesyesyesyesye"), -1);  // 20 characters
  EXPECT_EQ(str_to_bool("unavailable    "), -1);       // 15 bytes, but not the word
}

}  // namespace
