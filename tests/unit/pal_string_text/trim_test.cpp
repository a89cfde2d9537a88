// Trimming and deleting characters in place: 7-bit white space only, and a
// byte of 0x80 or above stops the trim on its side.
#include <gtest/gtest.h>

#include <string>

#include "libpal/string/str_tools.h"

namespace {

using Fn = char *(*)(char *);

// One call of an in-place function. name is there for the failure output, where a function pointer
// would say little.
struct Row {
  Fn fn;
  const char *name;
  std::string in;
  std::string want;
};

TEST(StrTrim, Table) {
  const Row rows[] = {
      {str_trim, "trim", "  42  ", "42"},
      {str_trim, "trim", "\t\n\v\f\r x \r\n", "x"},
      {str_trim, "trim", "", ""},
      {str_trim, "trim", "   ", ""},
      {str_trim, "trim", "a b", "a b"},
      {str_trim, "trim", "x \xa0", "x \xa0"},          // 0xA0 is no space and stops the trim
      {str_trim, "trim", "\xa0 x", "\xa0 x"},
      {str_trim, "trim", " \x85", "\x85"},              // leading side still trimmed
      {str_trim, "trim", "\xff  ", "\xff"},
      {str_trim, "trim", "\x80", "\x80"},
      {str_trim_quote, "trim_quote", "\"'a b'\"", "a b"},
      {str_trim_quote, "trim_quote", "\"\"", ""},
      {str_trim_quote, "trim_quote", "a\"b", "a\"b"},
      {str_rtrim, "rtrim", "x \t\v\f", "x"},
      {str_rtrim, "rtrim", "x \r\n", "x \r\n"},         // line ends stay
      {str_rtrim, "rtrim", "  x  ", "  x"},
      {str_rtrim, "rtrim", "", ""},
      {str_rtrim, "rtrim", "x\xa0 ", "x\xa0"},
      {str_strip_ends, "strip_ends", "abc", "b"},
      {str_strip_ends, "strip_ends", "ab", ""},
      {str_strip_ends, "strip_ends", "a", ""},
      {str_strip_ends, "strip_ends", "", ""},
  };
  for (const auto &r : rows) {
    // The functions write into their argument, so each row works on its own copy and the table
    // stays unchanged.
    std::string buf = r.in;
    char *ret = r.fn(buf.data());
    // The result must be the start of the buffer. Text after leading spaces is therefore moved
    // down, and a caller holding only the original pointer sees the trimmed text too.
    EXPECT_EQ(ret, buf.data());
    // c_str() compares up to the first NUL. Writing a NUL through data() does not change the size
    // of buf, so comparing the std::string objects would include the leftover bytes.
    EXPECT_STREQ(buf.c_str(), r.want.c_str()) << r.name << " [" << r.in << "]";
  }
}

TEST(StrTrim, ChrAndSetForms) {
  struct {
    const char *in;
    int ch;
    const char *trim_chr;
    const char *rtrim_chr;
  } rows[] = {
      {"//a/b//", '/', "a/b", "//a/b"},
      {"a", 'a', "", ""},
      {"", '/', "", ""},
      {"\xe9x\xe9", 0xe9, "\xe9x\xe9", "\xe9x"},  // trim_chr stops at bytes >= 0x80
  };
  for (auto &r : rows) {
    // Two copies are needed, because both calls edit their text in place.
    std::string a = r.in, b = r.in;
    EXPECT_STREQ(str_trim_chr(a.data(), r.ch), r.trim_chr) << r.in;
    EXPECT_STREQ(str_rtrim_chr(b.data(), r.ch), r.rtrim_chr) << r.in;
  }
  std::string s = "path;,;";
  // The set has no order: characters are removed from the end for as long as each one is in it.
  EXPECT_STREQ(str_rtrim_chrs(s.data(), ",;"), "path");
  s = "x\xc3;";
  // The ';' goes, but 0xC3 stays although it is in the set, because bytes from 0x80 up stop this
  // trim.
  EXPECT_STREQ(str_rtrim_chrs(s.data(), "\xc3;"), "x\xc3");
}

TEST(StrTrim, ImpWithPredicateAndChar) {
  std::string s = "--  x  --";
  // The predicate and the character work together in one trim, so the hyphens and the spaces
  // behind them both go. With a null predicate only the character counts.
  EXPECT_STREQ(str_trim_imp(s.data(), str_is_space, '-'), "x");
  s = "xx";
  EXPECT_STREQ(str_trim_imp(s.data(), nullptr, 'x'), "");
  s = ";a;";
  EXPECT_STREQ(str_trim_imp(s.data(), nullptr, static_cast<char>(';')), "a");
  EXPECT_EQ(str_trim(nullptr), nullptr);
}

TEST(StrDelete, Table) {
  std::string s = "a,b;,c";
  EXPECT_STREQ(str_delchars(s.data(), ",;"), "abc");
  s = "a,b;,c";
  EXPECT_STREQ(str_strip_chrs(s.data(), ";"), "a,b,c");
  s = "banana";
  EXPECT_STREQ(str_delchar(s.data(), 'a'), "bnn");
  s = "a/b/c";
  // Only the last '/' is deleted, whereas str_delchar removes every match.
  EXPECT_STREQ(str_rdelchar(s.data(), '/'), "a/bc");
  s = "abc";
  EXPECT_STREQ(str_rdelchar(s.data(), '/'), "abc");
  s = "//a///b/";
  // Each run shrinks to one character, so the slashes at both ends remain.
  EXPECT_STREQ(str_del_dup_chr(s.data(), '/'), "/a/b/");
  s = "\xe9\xe9x";
  EXPECT_STREQ(str_del_dup_chr(s.data(), 0xe9), "\xe9x");
}

TEST(StrDelete, PairSuffixAt) {
  struct {
    const char *in;
    const char *want;
  } pairs[] = {{"\"\"", ""}, {"\"a\"", "a"}, {"\"a", "\"a"}, {"\"", "\""}, {"a\"", "a\""}, {"", ""}};
  for (auto &r : pairs) {
    std::string s = r.in;
    // The pair is removed only when both ends are present as separate characters, so a lone quote
    // is not taken as opener and closer at once.
    EXPECT_STREQ(str_strip_pair(s.data(), '"', '"'), r.want) << r.in;
  }
  std::string s = "file.txt";
  EXPECT_STREQ(str_del_suffix(s.data(), ".txt"), "file");
  s = "file.txt";
  EXPECT_STREQ(str_del_suffix(s.data(), ".ini"), "file.txt");
  s = "x";
  // A suffix longer than the text leaves it unchanged.
  EXPECT_STREQ(str_del_suffix(s.data(), "xx"), "x");

  struct {
    const char *in;
    size_t pos, n;
    const char *want;
  } at[] = {{"abcdef", 1, 2, "adef"}, {"abcdef", 4, 10, "abcd"}, {"abcdef", 6, 1, "abcdef"},
            {"abcdef", 9, 1, "abcdef"}, {"abcdef", 0, 0, "abcdef"}, {"", 0, 1, ""}};
  for (auto &r : at) {
    std::string a = r.in;
    // A count that runs past the end is cut there, so {4, 10} on "abcdef" leaves "abcd". A
    // position at or after the end deletes nothing. The copying form below must give the same text
    // without touching its input.
    EXPECT_STREQ(str_del_at(a.data(), r.pos, r.n), r.want) << r.in << " " << r.pos << " " << r.n;
    char out[16];
    EXPECT_STREQ(str_copy_del_at(out, r.in, r.pos, r.n), r.want);
  }

  s = "one two two";
  // Only the first "two" is deleted, and the spaces on both sides of it stay, which leaves two in
  // a row. The result is 1 for a deletion and 0 when nothing matches or the substring is empty.
  EXPECT_EQ(str_del_substr(s.data(), "two"), 1);
  EXPECT_STREQ(s.c_str(), "one  two");
  EXPECT_EQ(str_del_substr(s.data(), "six"), 0);
  EXPECT_EQ(str_del_substr(s.data(), ""), 0);
  EXPECT_STREQ(s.c_str(), "one  two");
}

TEST(StrDelete, Wipe) {
  char buf[] = "secret";
  EXPECT_EQ(str_wipe(buf), buf);
  // The loop covers all 7 bytes of the array, the final NUL included, so it shows that every
  // character was cleared and not just the first.
  for (char c : buf) EXPECT_EQ(c, 0);
  EXPECT_EQ(str_wipe(nullptr), nullptr);
}

}  // namespace
