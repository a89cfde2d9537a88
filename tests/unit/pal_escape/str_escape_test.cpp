// JSON, tab and CSV escaping, double-NUL lists, the escape decoder and echo's
// escape reader, as tables of input bytes and expected bytes.
#include <gtest/gtest.h>

#include <string>

#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_escape.h"

using std::string;

namespace {

// Runs byte strings through the JSON, tab and CSV escapers and the two escape readers, and
// compares the results with literal bytes. The _imp escapers work in two passes: with a null
// buffer they return the size needed, NUL included, and with a buffer the length written, NUL
// excluded. json and tab make both passes and check that the results differ by one. The readers
// advance the caller's pointer past what they consumed, so a loop can decode a whole text.
// Allocated results are released with os_free.
string json(const string &in) {
  int need = str_escape_json_imp(in.data(), in.size(), nullptr, 0);
  string out(need, '\1');
  int len = str_escape_json_imp(in.data(), in.size(), out.data(), out.size());
  EXPECT_EQ(len, need - 1);
  out.resize(len < 0 ? 0 : len);
  return out;
}

// Makes the same two passes as json, with a buffer of exactly the reported size, so a size
// reported too small shows as a failure. A negative length becomes an empty string, since resize
// would take it as a huge size.
string tab(const string &in) {
  int need = str_escape_tab_imp(in.data(), in.size(), nullptr, 0);
  string out(need, '\1');
  int len = str_escape_tab_imp(in.data(), in.size(), out.data(), out.size());
  EXPECT_EQ(len, need - 1);
  out.resize(len < 0 ? 0 : len);
  return out;
}

}  // namespace

TEST(EscapeJson, Table) {
  struct {
    string in, out;
  } rows[] = {
      {"\t\x01\"", "\\t\\u0001\\\""},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {string("\0\x1f", 2), "\\u0000\\u001F"},
      {"a\\b", "a\\\\b"},
      {"\x7f\xc3\xa9/", "\x7f\xc3\xa9/"},
      {"", ""},
  };
  for (auto &r : rows) EXPECT_EQ(json(r.in), r.out) << r.out;
}

TEST(EscapeJson, NeededSize) {
  EXPECT_EQ(str_escape_json_imp("\t\x01\"", 3, nullptr, 0), 11);
  EXPECT_EQ(str_escape_json_imp("", 0, nullptr, 0), 1);
}

TEST(EscapeJson, OverflowEmptiesAndFails) {
  char buf[10];
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(str_escape_json_imp("\t\x01\"", 3, buf, sizeof buf), -1);  // needs 11
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(str_escape_json_imp("ab", 2, buf, 0), -1);  // an unbounded write is refused
  // An exact fit succeeds: 11 bytes hold 10 characters and the NUL.
  char ok[11];
  EXPECT_EQ(str_escape_json_imp("\t\x01\"", 3, ok, sizeof ok), 10);
  EXPECT_STREQ(ok, "\\t\\u0001\\\"");
}

TEST(EscapeJson, TextForms) {
  char buf[32] = "stale";
  EXPECT_EQ(str_escape_json(nullptr, buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(str_escape_json("a\"b", buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "a\\\"b");
  // Ten characters cannot fit in 5 bytes; the result is null and the buffer is emptied, not cut
  // short.
  EXPECT_EQ(str_escape_json("0123456789", buf, 5), nullptr);
  EXPECT_STREQ(buf, "");
  char *s = str_escape_json_alloc("x\ny");
  EXPECT_STREQ(s, "x\\ny");
  os_free(s);
  // Null input still gives an allocated empty string, which the caller has to free.
  s = str_escape_json_alloc(nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "");
  os_free(s);
}

TEST(EscapeTab, Table) {
  // Unlike JSON, a control byte without a letter form stays raw behind a backslash, and double
  // quotes are left alone.
  struct {
    string in, out;
  } rows[] = {
      {"\x01\n\\", "\\\x01\\n\\\\"},
      {string("a\0b", 3), "a\\0b"},
      {"\b\t\f\r", "\\b\\t\\f\\r"},
      {"\x1b[m", "\\\x1b[m"},
      {"plain \"text\"", "plain \"text\""},
  };
  for (auto &r : rows) EXPECT_EQ(tab(r.in), r.out) << r.out;
  // Three pairs of 2 bytes and the NUL make 7.
  EXPECT_EQ(str_escape_tab_imp("\x01\n\\", 3, nullptr, 0), 7);
}

TEST(EscapeTab, TextForms) {
  char buf[16];
  EXPECT_STREQ(str_escape_tab_buf("a\tb", buf, sizeof buf), "a\\tb");
  // Eight newlines escape to 16 characters, so with the NUL they need 17 bytes and miss by one.
  EXPECT_EQ(str_escape_tab_buf("\n\n\n\n\n\n\n\n", buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "");
  char *s = str_escape_tab("x\\");
  EXPECT_STREQ(s, "x\\\\");
  os_free(s);
}

TEST(EscapeTab, DoubleNulList) {
  char buf[64];
  const char list[] = "a\0b\0";  // the literal's own NUL closes the pair
  // A limit of 0 does not stop the scan, which runs to the closing pair; both closing NULs appear
  // in the output.
  EXPECT_STREQ(str_escape_tab_zz_buf(list, 0, buf, sizeof buf), "a\\0b\\0\\0");
  const char empty[] = "\0";
  EXPECT_STREQ(str_escape_tab_zz_buf(empty, 0, buf, sizeof buf), "\\0\\0");
  const char open_list[] = {'a', 0, 'b', 'c'};  // no closing pair within the limit
  EXPECT_STREQ(str_escape_tab_zz_buf(open_list, 4, buf, sizeof buf), "\\0\\0");
  EXPECT_EQ(str_escape_tab_zz_buf(list, 0, buf, 5), nullptr);
}

TEST(EscapeCsv, Fields) {
  char buf[64];
  // A comma brings surrounding quotes. Quotes inside a field are escaped with a backslash, not
  // doubled, and do not by themselves cause surrounding ones.
  EXPECT_STREQ(str_escape_csv("a,b", buf, sizeof buf), "\"a,b\"");
  EXPECT_STREQ(str_escape_csv("ab", buf, sizeof buf), "ab");
  EXPECT_STREQ(str_escape_csv("say \"hi\"", buf, sizeof buf), "say \\\"hi\\\"");
  EXPECT_STREQ(str_escape_csv("\"x,y", buf, sizeof buf), "\"\\\"x,y\"");  // begins with a backslash, gets quotes
  EXPECT_STREQ(str_escape_csv("", buf, sizeof buf), "");
  EXPECT_STREQ(str_escape_csv(nullptr, buf, sizeof buf), "");
  char *s = str_escape_csv_alloc("1,\t2");
  EXPECT_STREQ(s, "\"1,\\t2\"");
  os_free(s);
}

TEST(EscapeCsv, SizeCheck) {
  // "a,b": needed = 4, so 6 bytes are required.
  char buf[6];
  memset(buf, 'x', sizeof buf);
  // The 4 are three characters and the NUL; the surrounding quotes add 2, so 5 bytes are refused.
  EXPECT_EQ(str_escape_csv("a,b", buf, 5), nullptr);
  EXPECT_EQ(buf[0], 0);  // refused and emptied, never stale
  EXPECT_STREQ(str_escape_csv("a,b", buf, 6), "\"a,b\"");
}

TEST(Unescape, GetChr) {
  const char *p = "\\x41\\101\\n";
  string out;
  // Each call decodes one character and moves p; a negative result marks the end, so a decoded NUL
  // does not stop the loop.
  for (int c; (c = str_unescape_get_chr(&p)) >= 0;) out.push_back((char)c);
  EXPECT_EQ(out, "AA\n");
  // Octal takes at most three digits, so \1234 is 0123, 'S', and then '4'. Hex takes all digits
  // that follow, and only the low byte is kept: \x4142 gives 0x42 and \777 gives 0xFF. \x without
  // digits gives 0, an unknown letter stands for itself, and a final backslash is kept.
  struct {
    const char *in;
    string out;
  } rows[] = {
      {"\\\"\\'\\?\\\\", "\"'?\\"},
      {"\\a\\b\\e\\f\\n\\r\\t\\v", "\a\b\x1b\f\n\r\t\v"},
      {"\\0x", string("\0x", 2)},
      {"\\1234", "S4"},
      {"\\777", "\xff"},
      {"\\x", string("\0", 1)},
      {"\\x4142", "\x42"},
      {"\\u00e9\\U41", "\xe9" "A"},
      {"\\q", "q"},
      {"ab\\", "ab\\"},
  };
  for (auto &r : rows) {
    const char *q = r.in;
    string got;
    for (int c; (c = str_unescape_get_chr(&q)) >= 0;) got.push_back((char)c);
    EXPECT_EQ(got, r.out) << r.in;
  }
}

TEST(Unescape, WholeTexts) {
  char buf[16];
  int len = 0;
  EXPECT_EQ(str_unescape_cstr_buf("a\\tb", buf, sizeof buf, &len), 0);
  EXPECT_STREQ(buf, "a\tb");
  // The length counts the NUL: 'a', tab, 'b' and the NUL make 4. The failed call below leaves an
  // empty text and so reports 1.
  EXPECT_EQ(len, 4);
  EXPECT_EQ(str_unescape_cstr_buf(nullptr, buf, sizeof buf, &len), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(len, 1);
  EXPECT_EQ(str_unescape_cstr_buf("abcdef", buf, 4, &len), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(len, 1);

  char *s = str_unescape_cstr("x\\0y", &len);
  ASSERT_NE(s, nullptr);
  // The decoded text has a NUL inside, so its size must come from len and not from strlen.
  EXPECT_EQ(string(s, len - 1), string("x\0y", 3));
  os_free(s);
  // An empty text gives null, with no block to free, yet the length is still 1.
  EXPECT_EQ(str_unescape_cstr("", &len), nullptr);
  EXPECT_EQ(len, 1);

  // Must be a writable array, as the decoded text overwrites the escaped one.
  char text[] = "\\x41-\\n";
  EXPECT_EQ(str_unescape_cstr_inplace(text, &len), 0);
  EXPECT_STREQ(text, "A-\n");
  EXPECT_EQ(len, 4);

  s = str_unescape_cstr_unquote("\"a\\tb\"");
  EXPECT_STREQ(s, "a\tb");
  os_free(s);
  // Quotes are removed only as a pair; a lone opening quote stays.
  s = str_unescape_cstr_unquote("\"only");
  EXPECT_STREQ(s, "\"only");
  os_free(s);
}

TEST(EchoEscape, Table) {
  struct {
    const char *in;  // the text after the backslash
    int value;
    int consumed;
  } rows[] = {
      {"400", ' ', 2},  // 0400 exceeds 255: only "40" counts
      {"101", 'A', 3},
      {"0", 0, 1},
      {"7x", 7, 1},
      {"1234", 0123, 3},
      {"a", '\a', 1},
      {"b", '\b', 1},
      {"f", '\f', 1},
      {"n", '\n', 1},
      {"r", '\r', 1},
      {"t", '\t', 1},
      {"v", '\v', 1},
      {"\\", '\\', 1},
      {"x41", '\\', 0},  // no hexadecimal form: the backslash and then "x41"
      {"e", '\\', 0},
      {"", '\\', 0},
  };
  for (auto &r : rows) {
    // A copy of the pointer is advanced, so its distance from r.in is the number of bytes
    // consumed. An unknown escape returns the backslash and consumes nothing, leaving the
    // following text to be read as it is.
    const char *p = r.in;
    EXPECT_EQ(str_process_escape_sequence(&p), r.value) << r.in;
    EXPECT_EQ(p - r.in, r.consumed) << r.in;
  }
}
