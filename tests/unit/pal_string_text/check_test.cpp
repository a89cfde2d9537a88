// Tests on texts: prefixes and suffixes, character classes, space and quote
// bytes, and the name checks.
#include <gtest/gtest.h>

#include <string>

#include "libpal/string/str_tools.h"

namespace {

// Checks predicates on texts and single characters, which must return exactly 1 or 0 because
// EXPECT_EQ compares the integers. Case folding and the letter class cover ASCII only, so bytes
// above 0x7F match just themselves. Empty text has no common answer: it passes the class and digit
// checks but fails str_is_all_chr and STR_NAME_NOT_EMPTY. str_name_check also explains a refusal
// in a buffer supplied by the caller.
TEST(StrCheck, PrefixSuffix) {
  struct {
    const char *text, *affix;
    int starts, istarts, ends, iends;
  } rows[] = {
      {"Hello World", "HELLO WORLD", 0, 1, 0, 1},
      {"Hello World", "HELLO_", 0, 0, 0, 0},
      {"Hello World", "", 1, 1, 1, 1},
      {"Report.INI", ".ini", 0, 0, 0, 1},
      {"Report.INI", ".INI", 0, 0, 1, 1},
      {"ab", "abc", 0, 0, 0, 0},
      {"", "", 1, 1, 1, 1},
      {"", "a", 0, 0, 0, 0},
      {"\xe9t\xc9", "\xc9t\xc9", 0, 0, 0, 0},  // no folding above 0x7F
      {"[x]", "[X]", 0, 1, 0, 1},
      {"@", "`", 0, 0, 0, 0},                   // '@' and '`' differ by 0x20 but are no letters
  };
  for (auto &r : rows) {
    EXPECT_EQ(str_startswith(r.text, r.affix), r.starts) << r.text << "|" << r.affix;
    EXPECT_EQ(str_istartswith(r.text, r.affix), r.istarts) << r.text << "|" << r.affix;
    EXPECT_EQ(str_endswith(r.text, r.affix), r.ends) << r.text << "|" << r.affix;
    EXPECT_EQ(str_iendswith(r.text, r.affix), r.iends) << r.text << "|" << r.affix;
  }
}

TEST(StrCheck, Classes) {
  struct {
    const char *text;
    int flags, want;
  } rows[] = {
      {"", STR_CLASS_DIGIT, 1},         {"0123456789", STR_CLASS_DIGIT, 1}, {"12a", STR_CLASS_DIGIT, 0},
      {"ffFF09", STR_CLASS_XDIGIT, 1},  {"0x1f", STR_CLASS_XDIGIT, 0},      {"abcXYZ", STR_CLASS_ALPHA, 1},
      {"ab1", STR_CLASS_ALPHA, 0},      {"ab1", STR_CLASS_ALPHA | STR_CLASS_DIGIT, 1},
      {"\xe9", STR_CLASS_ALPHA, 0},     {"g", STR_CLASS_XDIGIT, 0},         {"-1", STR_CLASS_DIGIT, 0},
  };
  // Flags add up to a union: "ab1" fails ALPHA alone but passes ALPHA | DIGIT. XDIGIT knows no
  // prefix, so "0x1f" fails at the x.
  for (auto &r : rows) EXPECT_EQ(str_is_chr_class(r.text, r.flags), r.want) << r.text;
  EXPECT_EQ(str_is_digits(""), 1);
  EXPECT_EQ(str_is_digits("007"), 1);
  EXPECT_EQ(str_is_digits("7 "), 0);
}

TEST(StrCheck, SingleCharacters) {
  for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) EXPECT_EQ(str_is_space(c), 1) << c;
  // 0xa0 and -96 are the same byte seen as unsigned and as signed char, and neither may count as a
  // space.
  for (int c : {0, int('a'), 0x1c, 0x85, 0xa0, 0xff, -96}) EXPECT_EQ(str_is_space(c), 0) << c;
  EXPECT_EQ(str_is_quote_chr('"'), 1);
  EXPECT_EQ(str_is_quote_chr('\''), 1);
  EXPECT_EQ(str_is_quote_chr('`'), 0);
  EXPECT_EQ(str_is_enclosed("[x]", '[', ']'), 1);
  EXPECT_EQ(str_is_enclosed("[]", '[', ']'), 1);
  EXPECT_EQ(str_is_enclosed("\"", '"', '"'), 0);  // longer than one character
  EXPECT_EQ(str_is_enclosed("[x", '[', ']'), 0);
  EXPECT_EQ(str_is_all_chr("---", '-'), 1);
  EXPECT_EQ(str_is_all_chr("", '-'), 0);
  EXPECT_EQ(str_is_all_chr("--+", '-'), 0);
  EXPECT_EQ(str_is_ipv6_text("::1"), 1);
  EXPECT_EQ(str_is_ipv6_text("fe80::1:2"), 1);
  // One colon is not enough, as it is also what separates a host from a port.
  EXPECT_EQ(str_is_ipv6_text("host:80"), 0);
  EXPECT_EQ(str_is_ipv6_text("host"), 0);
}

TEST(StrCheck, Names) {
  // A null name is valid here, whereas str_name_check refuses it under STR_NAME_NOT_EMPTY.
  EXPECT_EQ(str_name_is_valid(nullptr), 1);
  EXPECT_EQ(str_name_is_valid("log.level_2"), 1);
  for (const char *bad : {"a;b", "a/b", "a\\b", "a\"b", "a'b", "a?b", "a:b", "a@b", "a#b", "a b"})
    EXPECT_EQ(str_name_is_valid(bad), 0) << bad;

  struct {
    const char *text;
    int flags, want;
    const char *msg;
  } rows[] = {
      {"", STR_NAME_NOT_EMPTY, 0, "Can't be empty"},
      {nullptr, STR_NAME_NOT_EMPTY, 0, "Can't be empty"},
      {"", STR_NAME_NO_SPECIAL, 1, ""},
      {"a b", STR_NAME_NOT_EMPTY | STR_NAME_NO_SPECIAL, 0, "Can't Contain [;/\\\"'?:@# ]"},
      {"k=v", STR_NAME_NO_KV, 0, "Can't Contain [&=]"},
      {"k&v", STR_NAME_NO_AMP, 0, "Can't Contain [&]"},
      {"k=v", STR_NAME_NO_AMP, 1, ""},
      {"a[1]", STR_NAME_NO_BRACKET, 0, "Can't Contain [[]]"},
      {"name", 0x1f, 1, ""},
  };
  for (auto &r : rows) {
    // err starts out empty, so a passing row also shows that the call leaves no message behind. A
    // failing row must match the whole message, which names the set that was violated: "k=v"
    // breaks NO_KV with [&=] but passes NO_AMP.
    char err[4096] = "";
    EXPECT_EQ(str_name_check(r.text, r.flags, err), r.want) << (r.text ? r.text : "NULL");
    EXPECT_STREQ(err, r.msg);
  }
}

}  // namespace
