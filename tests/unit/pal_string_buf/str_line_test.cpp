// Replacement of texts and characters, the quoting helpers and the stripping of enclosing quotes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/capture.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_line_quote.h"
#include "libpal/string/str_line_replace.h"

namespace {

// One row table drives str_relace_imp directly, because it exposes the replacement limit; the
// short form str_relace is tried afterwards with three arguments.
TEST(StrRelace, Table) {
  // A max of 0 means no limit. With three line feeds in the text, max 1 changes the first and
  // keeps the other two, while max 5 gives the same result as 0. Inserted text is not searched
  // again: "abab" with "ab" to "abab" gives eight characters and stops, where a rescan would keep
  // finding new matches.
  const struct { const char *text, *from, *to; size_t max; const char *want; } rows[] = {
      {"a\nb\nc\n", "\n", "\r\n", 0, "a\r\nb\r\nc\r\n"},
      {"a\nb\nc\n", "\n", "\r\n", 1, "a\r\nb\nc\n"},
      {"a\nb\nc\n", "\n", "\r\n", 5, "a\r\nb\r\nc\r\n"},
      {"aaa", "aa", "X", 0, "Xa"},  // non-overlapping, left to right
      {"hello world", "o", "", 0, "hell wrld"},
      {"abc", "x", "y", 0, "abc"},
      {"abc", "", "y", 0, "abc"},  // an empty search text replaces nothing
      {"", "a", "b", 0, ""},
      {"abab", "ab", "abab", 0, "abababab"},
  };
  for (const auto &r : rows) {
    // A null buffer with size 0 asks for a result on the heap, which the caller releases with
    // os_free. Rows without a match, and the empty text, still return a block of their own.
    char *got = str_relace_imp(r.text, r.from, r.to, r.max, nullptr, 0);
    ASSERT_NE(got, nullptr) << r.text;
    EXPECT_STREQ(got, r.want) << r.text << " " << r.from << " " << r.max;
    os_free(got);
  }
  char *three = str_relace("x\ny\nz\n", "\n", "\r\n");
  // Three matches grow by one character each, so 6 characters become 9.
  EXPECT_EQ(strlen(three), strlen("x\ny\nz\n") + 3);
  os_free(three);
}

TEST(StrRelace, IntoBuffer) {
  char buf[8];
  EXPECT_EQ(str_relace_buf("ab", "a", "xy", buf, 3), nullptr);  // "xyb" needs exactly 3 characters and a NUL
  EXPECT_EQ(str_relace_buf("ab", "a", "xy", buf, 4), buf);
  EXPECT_STREQ(buf, "xyb");
  // The result written over its own source.
  char same[16] = "a-b-c";
  // The result is longer than its source, so a plain forward copy would fail here: writing the
  // second '-' at index 2 would destroy the 'b' before it was read.
  EXPECT_EQ(str_relace_buf(same, "-", "--", same, sizeof same), same);
  EXPECT_STREQ(same, "a--b--c");
}

TEST(StrReplaceChr, InPlace) {
  char t[] = "a.b.c.d";
  // The count stops after two dots. The third one is left in the same array for the unlimited call
  // that follows.
  EXPECT_STREQ(str_replace_chr_n(t, 2, '.', '/'), "a/b/c.d");
  EXPECT_STREQ(str_replace_chr(t, '.', '/'), "a/b/c/d");
  char e[] = "";
  // An empty text has no last character, so nothing may be written in front of its NUL.
  EXPECT_STREQ(str_set_last_chr(e, 'x'), "");
  char l[] = "path/";
  // Storing a NUL as the last character shortens the text by one.
  EXPECT_STREQ(str_set_last_chr(l, 0), "path");
  wchar_t w[] = {'a', '\\', 'b', '\\', 0};
  str_wreplace_chr(w, L'\\', L'/');
  EXPECT_EQ(std::wstring(w), L"a/b/");
}

TEST(StrQuote, Table) {
  using Fn = char *(*)(const char *, char *, size_t);
  // Quotes are added when the text is empty or null, or holds a character that the helper regards
  // as special. The helpers differ in that set: "$x" stays bare with str_dquote but is quoted by
  // str_dquote_shell. A leading quote counts as already quoted, even when the closing one is
  // absent.
  const struct { Fn fn; const char *text, *want; } rows[] = {
      {str_dquote, "a b", "\"a b\""},
      {str_dquote, "\"a b", "\"a b"},  // already begins with the quote
      {str_dquote, "", "\"\""},
      {str_dquote, nullptr, "\"\""},
      {str_dquote, "plain", "plain"},
      {str_dquote, "a;b", "\"a;b\""},
      {str_dquote, "$x", "$x"},
      {str_squote, "a\tb", "'a\tb'"},
      {str_squote, "", "''"},
      {str_squote_shell, "$HOME", "'$HOME'"},
      {str_squote_shell, "50%", "'50%'"},
      {str_dquote_shell, "$x", "\"$x\""},
      {str_dquote_shell, "ab", "ab"},
      {str_dquote_conf, "a#b", "\"a#b\""},
      {str_dquote_conf, "a\tb", "a\tb"},  // a tab needs no quotes in a configuration line
      {str_dquote_conf, "x y", "\"x y\""},
  };
  for (const auto &r : rows) {
    char out[32];
    // The null row needs the substitute text because streaming a null char pointer is undefined.
    EXPECT_STREQ(r.fn(r.text, out, sizeof out), r.want) << (r.text ? r.text : "(null)");
  }
  char out[16];
  // The second argument is the set of characters that call for quoting, the third is the quote
  // character itself.
  EXPECT_STREQ(str_quote_if("a,b", ",", '|', out, sizeof out), "|a,b|");
}

TEST(StrQuote, TooSmallIsEmptiedAndLogged) {
  char out[4];
  // Three characters, two quotes and the NUL make the 6 in the message.
  std::string log = Captured([&] { str_dquote("a b", out, sizeof out); });
  EXPECT_STREQ(out, "");
  EXPECT_NE(log.find("need_size=6 buf_size=4"), std::string::npos) << log;
  // This text needs no quotes, so the required size is 4 + 1 = 5, still one more than the array
  // has.
  log = Captured([&] { str_squote("abcd", out, sizeof out); });
  EXPECT_STREQ(out, "");
  EXPECT_NE(log.find("need_size=5 buf_size=4 head=[abcd]"), std::string::npos) << log;
}

TEST(StrQuote, InPlace) {
  // The in-place helpers receive no size, so the array is declared with the library's own constant
  // to leave room for the two added quotes.
  char t[STR_QUOTE_INPLACE_SIZE] = "two words";
  EXPECT_STREQ(str_dquote_inplace(t), "\"two words\"");
  strcpy(t, "a;b");
  EXPECT_STREQ(str_squote_inplace(t), "'a;b'");
  strcpy(t, "one");
  EXPECT_STREQ(str_squote_inplace(t), "one");
}

TEST(StrShellQuote, Table) {
  // A single quote cannot appear inside a single-quoted shell word, so the word is closed, the
  // quote is written outside, and a new word is opened. One quote becomes a backslash and a quote;
  // a run of several goes between double quotes. Plain "abc" is quoted too, unlike with
  // str_squote, while an empty text yields nothing.
  const struct { const char *text, *want; } rows[] = {
      {"it's", "'it'\\''s'"},
      {"'", "\\'"},
      {"a'''b", "'a'\"'''\"'b'"},
      {"''", "\"''\""},
      {"abc", "'abc'"},
      {"a b$c", "'a b$c'"},
      {"", ""},
      {"x'", "'x'\\'"},
  };
  for (const auto &r : rows) {
    char out[64];
    const char *end = str_shell_quote(r.text, out, sizeof out);
    ASSERT_NE(end, nullptr) << r.text;
    // The result points into the input, at its terminating NUL, and not into the output buffer.
    EXPECT_EQ(end, r.text + strlen(r.text));
    EXPECT_STREQ(out, r.want) << r.text;
  }
}

TEST(StrShellQuote, MustFitWithItsNul) {
  char out[16];
  EXPECT_NE(str_shell_quote("it's", out, 10), nullptr);  // 9 characters and the NUL
  EXPECT_STREQ(out, "'it'\\''s'");
  EXPECT_EQ(str_shell_quote("it's", out, 9), nullptr);
  EXPECT_STREQ(out, "");
  // Quoted, "abc" takes 5 characters, so 6 bytes is the smallest size that succeeds.
  EXPECT_EQ(str_shell_quote("abc", out, 5), nullptr);
  EXPECT_NE(str_shell_quote("abc", out, 6), nullptr);
}

TEST(StrTrimQuotes, Table) {
  // Trimming and unquoting repeat until neither applies. For the second row the outer single
  // quotes go first, then the blanks they enclosed, then the double quotes, leaving x. A quote
  // without a partner at the other end stays.
  const struct { const char *text, *want; } rows[] = {
      {"  \"abc\"  ", "abc"},
      {"' \"x\" '", "x"},
      {"\"'a b'\"", "a b"},
      {"\"\"", ""},
      {"\"a", "\"a"},
      {"  plain\t", "plain"},
      {"  ' \"inner\" '  ", "inner"},
      {"", ""},
  };
  for (const auto &r : rows) {
    char t[64];
    // The function edits its argument, so the literal is copied into a writable array first.
    strcpy(t, r.text);
    EXPECT_STREQ(str_trim_quotes(t), r.want) << r.text;
  }
}

}  // namespace
