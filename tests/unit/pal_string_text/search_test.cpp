// Searching texts: case-insensitive and last occurrences, whole words,
// character sets, counting, list membership and tokenising.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/capture.h"
#include "libpal/string/str_tools.h"

namespace {

// Offset of a result inside text, -1 for NULL.
long off(const char *text, const char *hit) { return hit ? hit - text : -1; }

// An empty sub is found at offset 0 of "abc" but not in an empty text, unlike str_rstr, which
// finds "" in "" at 0.
TEST(StrSearch, Istr) {
  struct {
    const char *text, *sub;
    long want;
  } rows[] = {
      {"Hello World", "WORLD", 6}, {"Hello World", "o w", 4}, {"abc", "abcd", -1}, {"", "a", -1},
      {"", "", -1},                {"abc", "", 0},            {"aXbxc", "XC", 3},  {"\xc9t\xe9", "\xe9", 2},
      {"\xc9t", "\xe9", -1},  // only ASCII letters fold: 0xC9 and 0xE9 differ
      {"a_b", "A-B", -1},
  };
  for (auto &r : rows) EXPECT_EQ(off(r.text, str_istr(r.text, r.sub)), r.want) << r.text << "|" << r.sub;
}

TEST(StrSearch, Rstr) {
  const char *t = "a/b/c/b/d";
  // "/b" stands at offsets 1 and 5, and the later one is returned.
  EXPECT_EQ(off(t, str_rstr(t, "/b")), 5);
  EXPECT_EQ(off(t, str_rstr(t, "a")), 0);
  EXPECT_EQ(off(t, str_rstr(t, "d")), 8);
  EXPECT_EQ(off(t, str_rstr(t, "x")), -1);
  EXPECT_EQ(off(t, str_rstr(t, "a/b/c/b/d/")), -1);
  EXPECT_EQ(off("", str_rstr("", "")), 0);
}

TEST(StrSearch, WholeWords) {
  struct {
    const char *text, *word;
    long exact, icase;
  } rows[] = {
      {"cat concat cat", "cat", 0, 0},  // the text's first word is whole
      {"concat cat", "cat", 7, 7},      // the cat inside concat is skipped
      {"concat cats", "cat", -1, -1},
      {"x=CAT;", "cat", -1, 2},
      {"cat2 cat_ cat", "cat", 5, 5},   // '_' is neither letter nor digit
      {"9cat cat9 (cat)", "cat", 11, 11},
      {"", "cat", -1, -1},
      {"cat", "", -1, -1},
      {"caf\xe9 caf", "caf", 0, 0},     // 0xE9 is no letter, so the first caf is whole
  };
  // A hit counts only if no ASCII letter or digit touches it on either side, and a rejected hit
  // does not end the search. In "9cat cat9 (cat)" the hits at 1 and 5 each touch a 9, so the
  // result is 11.
  for (auto &r : rows) {
    EXPECT_EQ(off(r.text, str_find_word(r.text, r.word)), r.exact) << r.text;
    EXPECT_EQ(off(r.text, str_ifind_word(r.text, r.word)), r.icase) << r.text;
  }
}

TEST(StrSearch, CharacterSets) {
  const char *t = "a;b,c";
  EXPECT_EQ(off(t, str_has_chrs(t, ",;")), 3);  // set order wins over text order
  EXPECT_EQ(off(t, str_has_chrs(t, "x;")), 1);
  EXPECT_EQ(off(t, str_has_chrs(t, "xy")), -1);
  // Here the position in the text decides, not the order of the set: the comma at 3 is the last
  // character that belongs to it.
  EXPECT_EQ(off(t, str_rpbrk(t, ";,")), 3);
  EXPECT_EQ(off(t, str_rpbrk(t, "a")), 0);
  EXPECT_EQ(off(t, str_rpbrk(t, "z")), -1);
  const char *d = "a.b.c.d";
  EXPECT_EQ(off(d, str_chr_n(d, '.', 1)), 1);
  // Occurrences are counted from 1. The dots stand at 1, 3 and 5, so the third is at 5, while 0
  // and 4 give null.
  EXPECT_EQ(off(d, str_chr_n(d, '.', 3)), 5);
  EXPECT_EQ(off(d, str_chr_n(d, '.', 4)), -1);
  EXPECT_EQ(off(d, str_chr_n(d, '.', 0)), -1);
  EXPECT_EQ(str_count_chr(d, '.'), 3);
  EXPECT_EQ(str_count_chr("", '.'), 0);
  EXPECT_EQ(str_count_chrs("a;b,c;", ";,"), 3);
  // Bytes above 0x7F are compared as they are, so 0xFE does not count as 0xFF.
  EXPECT_EQ(str_count_chrs("\xff\xfe", "\xff"), 1);
  EXPECT_EQ(str_spn("  x", " "), 2u);
  EXPECT_EQ(str_spn("abc", ""), 0u);
  EXPECT_EQ(str_cspn("ab;c", ";,"), 2u);
  // When no character of the set occurs, the result is the full length, which is the index of the
  // NUL.
  EXPECT_EQ(str_cspn("abc", ";"), 3u);
  EXPECT_EQ(off("ab", strchrnul("ab", 'x')), 2);
}

TEST(StrSearch, InList) {
  struct {
    const char *word, *list;
    int sep, want;
  } rows[] = {
      {"dbg", "verb|dbg|info", '|', 0}, {"verb", "verb|dbg", '|', 0}, {"info", "verb|dbg|info", '|', 0},
      {"db", "verb|dbg", '|', -1},      {"", "a||b", '|', 0},         {"", "a|b", '|', -1},
      {"a", "a", '|', 0},               {"A", "a", '|', -1},
  };
  // The result is 0 for a member and -1 otherwise, not an index: "info" is third in its list and
  // still gives 0. Used directly as a condition it would read the wrong way round. Items must
  // match whole and in case, and an empty word matches only an empty item, as in "a||b".
  for (auto &r : rows) EXPECT_EQ(str_in_list(r.word, r.list, r.sep), r.want) << r.word << " in " << r.list;
}

TEST(StrSearch, Tokens) {
  std::string s = ",a,,b,";
  char *cur = nullptr;
  std::vector<std::string> toks;
  // cur carries the position between calls, so only the first call passes the text and later ones
  // pass nullptr. Empty fields are dropped, and push_back copies each token before s is assigned
  // again.
  for (char *t = str_tok_r(s.data(), ",", &cur); t; t = str_tok_r(nullptr, ",", &cur)) toks.push_back(t);
  EXPECT_EQ(toks, (std::vector<std::string>{"a", "b"}));

  s = "\r\nk1: v\r\n\r\nk2\r\n";
  toks.clear();
  // The separator is the whole string rather than a set of characters, so "\r\n" splits only as a
  // pair. Leading, repeated and trailing separators yield no empty tokens.
  for (char *t = str_tok_str(s.data(), "\r\n", &cur); t; t = str_tok_str(nullptr, "\r\n", &cur)) toks.push_back(t);
  EXPECT_EQ(toks, (std::vector<std::string>{"k1: v", "k2"}));
  s = "a--b-c";
  toks.clear();
  // The single '-' in "b-c" is only part of the separator, so it stays in the token.
  for (char *t = str_tok_str(s.data(), "--", &cur); t; t = str_tok_str(nullptr, "--", &cur)) toks.push_back(t);
  EXPECT_EQ(toks, (std::vector<std::string>{"a", "b-c"}));
}

TEST(StrSearch, Ctok) {
  char out[4];
  const char *t = "abc=def";
  // The return value points at the delimiter, not past it, so a caller has to step over it to go
  // on. out has 4 bytes, which "abc" and its NUL fill exactly.
  EXPECT_EQ(off(t, str_ctok(t, "=", out, sizeof out)), 3);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(off("ab", str_ctok("ab", "=", out, sizeof out)), 2);  // to the NUL
  EXPECT_STREQ(out, "ab");
  FdCapture log;
  // A token that does not fit is refused instead of cut: the result is null and out is emptied, so
  // the "ab" from the previous call does not linger.
  EXPECT_EQ(str_ctok("abcd=x", "=", out, sizeof out), nullptr);  // 4 characters need 5 bytes
  std::string text = log.Text();
  EXPECT_NE(text.find("need_len=5 req_len=4 head=[abcd=x]"), std::string::npos) << text;
  EXPECT_STREQ(out, "");
}

}  // namespace
