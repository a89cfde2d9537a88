// Splitting into string vectors: separators, field limits, empty fields, and
// the quote-aware split that the shell uses for ';' and '|'.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/capture.h"
#include "libpal/string/str_vector.h"

namespace {

// Copies each entry into a std::string, so the result stays usable after the vector is split again
// or released. It also reads the slot just past count, so the vector must have been filled by a
// split first: a freshly initialised one has no array to read.
std::vector<std::string> fields(const str_vector_t &v) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < v.count; i++) out.push_back(v.data[i]);
  EXPECT_EQ(v.data[v.count], nullptr) << "argument-vector form";
  return out;
}

using F = std::vector<std::string>;

// The separator argument is a set of characters, not one string: "a,b;c" with ",;" is cut at both
// and gives three fields. Two separators in a row enclose an empty field, so "a;b;;c" gives four
// fields, or three with STR_VEC_NO_EMPTY.
TEST(StrSplit, SeparatorsAndEmptyFields) {
  struct {
    const char *text, *seps;
    uint32_t flags;
    F want;
  } rows[] = {
      {"a;b;;c", ";", 0, {"a", "b", "", "c"}},
      {"a;b;;c", ";", STR_VEC_NO_EMPTY, {"a", "b", "c"}},
      {"a,b;c", ",;", 0, {"a", "b", "c"}},
      {"", ";", 0, {""}},
      {"", ";", STR_VEC_NO_EMPTY, {}},
      {";", ";", 0, {"", ""}},
      {"abc", ";", 0, {"abc"}},
      {"x;y;x", ";", STR_VEC_UNIQUE, {"x", "y"}},
      {"a;b", "", 0, {"a;b"}},
  };
  for (auto &r : rows) {
    str_vector_t v;
    // The flags travel in the vector, as str_split takes none of its own, so they must be set
    // before the split.
    str_vector_init(&v, r.flags);
    EXPECT_EQ(str_split(r.text, r.seps, &v), 0);
    EXPECT_EQ(fields(v), r.want) << r.text;
    str_vector_exit(&v);
  }
}

// The limit counts fields, not cuts, and the last field takes the rest with its separators:
// "a:b:c:d" with 3 is cut twice and ends in "c:d". Zero means no limit, and a limit above the
// number of fields changes nothing.
TEST(StrSplit, FieldLimit) {
  struct {
    const char *text;
    int max;
    F want;
  } rows[] = {
      {"a:b:c:d", 2, {"a", "b:c:d"}},
      {"a:b:c:d", 3, {"a", "b", "c:d"}},
      {"a:b:c:d", 1, {"a:b:c:d"}},
      {"a:b:c:d", 0, {"a", "b", "c", "d"}},
      {"a:b:c:d", 4, {"a", "b", "c", "d"}},
      {"a:b:c:d", 9, {"a", "b", "c", "d"}},
      {"abcd", 2, {"abcd"}},
      {"a:", 2, {"a", ""}},
  };
  for (auto &r : rows) {
    str_vector_t v;
    str_vector_init(&v, 0);
    // The in-place split ends each field inside the text itself, so it needs a writable copy of
    // the literal, and that copy must live as long as the fields are read.
    std::string text = r.text;
    EXPECT_EQ(str_split_inplace_n(text.data(), ":", r.max, &v), 0);
    EXPECT_EQ(fields(v), r.want) << r.text << " max " << r.max;
    EXPECT_EQ(v.data[0], text.data()) << "in place";
    // The same vector is filled again without a clear, so a split has to replace the earlier
    // entries rather than append to them.
    EXPECT_EQ(str_split_n(r.text, ":", r.max, &v), 0);
    EXPECT_EQ(fields(v), r.want) << r.text << " max " << r.max << " (copy)";
    str_vector_exit(&v);
  }
}

TEST(StrSplit, CopyIsPrivateAndReused) {
  str_vector_t v;
  str_vector_init(&v, 0);
  std::string text = "one two three";
  ASSERT_EQ(str_split(text.c_str(), " ", &v), 0);
  EXPECT_EQ(text, "one two three");  // the caller's text is untouched
  // The first text needs 14 bytes with its NUL and "a b" needs 4, so the second split has no
  // reason to allocate and the pointer must stay the same.
  char *copy = v.split_copy;
  ASSERT_EQ(str_split("a b", " ", &v), 0);
  EXPECT_EQ(v.split_copy, copy);  // a text that fits reuses the allocation
  EXPECT_EQ(fields(v), (F{"a", "b"}));
  // Splitting one of the vector's own fields works too.
  ASSERT_EQ(str_split("k=v;x", ";", &v), 0);
  // The source is now a field of the previous split, "k=v", held by a vector that does not own its
  // entries. The split must therefore cope with a source that lies in the storage it is about to
  // reuse.
  ASSERT_EQ(str_split(v.data[0], "=", &v), 0);
  EXPECT_EQ(fields(v), (F{"k", "v"}));
  str_vector_exit(&v);
}

TEST(StrSplit, OwningVectorFreesFieldsOnResplit) {
  str_vector_t *v = str_vector_new(STR_VEC_OWN | STR_VEC_NO_EMPTY);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(str_split("a,b,c", ",", v), 0);
  ASSERT_EQ(str_split("d,,e", ",", v), 0);
  EXPECT_EQ(fields(*v), (F{"d", "e"}));
  // This vector came from str_vector_new, so it is given back with str_vector_free, where the ones
  // on the stack use str_vector_exit.
  str_vector_free(v);  // leak check: the copies of both splits are gone
}

// Quotes only hide separators. The quote characters stay in the field, and so do the blanks around
// a cut, as in " pwd".
TEST(StrSplitEsape, QuotesProtectSeparators) {
  struct {
    const char *text, *seps, *quotes;
    uint32_t flags;
    F want;
  } rows[] = {
      {"echo \"a;b\";ls", ";", "\"'", STR_VEC_NO_EMPTY, {"echo \"a;b\"", "ls"}},
      {"echo 'x;y' ; pwd", ";", "\"'", STR_VEC_NO_EMPTY, {"echo 'x;y' ", " pwd"}},
      {"a;;b", ";", "\"'", 0, {"a", "", "b"}},
      {"a;;b", ";", "\"'", STR_VEC_NO_EMPTY, {"a", "b"}},
      {"cat f | sort \"|\" | uniq", "|", "\"'", 0, {"cat f ", " sort \"|\" ", " uniq"}},
      {"a;b;", ";", "\"'", 0, {"a", "b", ""}},              // no quote in it: plain split keeps the trailing field
      {"\"a\";", ";", "\"'", 0, {"\"a\""}},                 // with quotes the trailing empty field is dropped
      {"\"a;b\" 'c;d'", ";", "\"'", 0, {"\"a;b\" 'c;d'"}},
      {"\"it's\"", ";", "\"", 0, {"\"it's\""}},             // only the given quote set counts
  };
  for (auto &r : rows) {
    str_vector_t v;
    str_vector_init(&v, r.flags);
    EXPECT_EQ(str_split_esape(r.text, r.seps, r.quotes, &v), 0) << r.text;
    EXPECT_EQ(fields(v), r.want) << r.text;
    str_vector_exit(&v);
  }
}

TEST(StrSplitEsape, MixedQuotesToggleOneState) {
  // Any quote character toggles the one state: "a' ; 'b" counts as two toggles.
  str_vector_t v;
  str_vector_init(&v, 0);
  // Traced: the double quote turns quoting on and the apostrophe turns it off, so the first
  // semicolon cuts. The next pair does the same before "y", so the second one cuts too. Four
  // toggles leave the state off, hence 0.
  EXPECT_EQ(str_split_esape("x\"a'; b\"'y;z", ";", "\"'", &v), 0);
  EXPECT_EQ(fields(v), (F{"x\"a'", " b\"'y", "z"}));
  str_vector_exit(&v);
}

TEST(StrSplitEsape, SyntaxErrorKeepsEntries) {
  str_vector_t v;
  str_vector_init(&v, 0);
  ASSERT_EQ(str_split("keep;these", ";", &v), 0);
  // Each text holds an odd number of quote characters, one or three, so the state is still on at
  // the end.
  const char *odd[] = {"echo \"a;b", "a\"b\"c\"", "don't", "\"'\";x"};
  for (const char *t : odd) {
    // A new capture for each text, so a message logged for an earlier one cannot satisfy the
    // check.
    FdCapture log;
    EXPECT_EQ(str_split_esape(t, ";", "\"'", &v), -1) << t;
    EXPECT_NE(log.Text().find("syntax error\n"), std::string::npos);
    // The failed call must leave the old fields readable, so the quotes have to be checked before
    // the previous split is given up.
    EXPECT_EQ(fields(v), (F{"keep", "these"})) << "entries unchanged after " << t;
  }
  str_vector_exit(&v);
}

// Without a quote set the lone double quote is ordinary text, so a line that would otherwise be a
// syntax error is cut at its semicolon.
TEST(StrSplitEsape, NoQuoteSetIsPlainSplit) {
  str_vector_t v;
  str_vector_init(&v, 0);
  EXPECT_EQ(str_split_esape("a\";b", ";", nullptr, &v), 0);
  EXPECT_EQ(fields(v), (F{"a\"", "b"}));
  EXPECT_EQ(str_split_esape("a\";b", ";", "", &v), 0);
  EXPECT_EQ(fields(v), (F{"a\"", "b"}));
  str_vector_exit(&v);
}

}  // namespace
