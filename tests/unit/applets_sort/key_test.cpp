// sort's keys: the -k texts as key records, and the key of a line by fields,
// characters, blanks and filters.
#include <gtest/gtest.h>

#include <string>

#include "applets/coreutils/sort_int.h"

namespace {

sort_key_t Key(const char *spec) {
  sort_key_t k;
  sort_parse_key(spec, &k);
  return k;
}

// The key text of line under the -k text spec, the separator and the global
// options (which apply when the key has no options of its own).
std::string KeyOf(const std::string &line, const char *spec, char sep = 0, uint32_t global = 0) {
  sort_key_t k = Key(spec);
  std::string buf;
  uint32_t flags = k.flags ? k.flags : global;
  return std::string(sort_get_key(line.c_str(), line.size(), k, flags, sep, buf));
}

struct ParseRow {
  const char *spec;
  uint32_t start_field, start_char, end_field, end_char, flags;
};

TEST(SortKeyParse, FieldsCharactersAndLetters) {
  const ParseRow rows[] = {
      {"1", 1, 0, 0, 0, 0},
      {"3", 3, 0, 0, 0, 0},
      {"2,2", 2, 0, 2, 0, 0},
      {"1.2,1.3", 1, 2, 1, 3, 0},
      {"2.3bn,4.5r", 2, 3, 4, 5, SORT_B | SORT_N | SORT_R},
      {"1,1b", 1, 0, 1, 0, SORT_BB},   // b after the comma: trailing blanks
      {"1b,1b", 1, 0, 1, 0, SORT_B | SORT_BB},
      {"12gM", 12, 0, 0, 0, SORT_G | SORT_MON},
      {"1hdfi", 1, 0, 0, 0, SORT_H | SORT_D | SORT_F | SORT_I},
      {"2147483647", 2147483647u, 0, 0, 0, 0},
  };
  for (const auto &r : rows) {
    sort_key_t k = Key(r.spec);
    EXPECT_EQ(k.start_field, r.start_field) << r.spec;
    EXPECT_EQ(k.start_char, r.start_char) << r.spec;
    EXPECT_EQ(k.end_field, r.end_field) << r.spec;
    EXPECT_EQ(k.end_char, r.end_char) << r.spec;
    EXPECT_EQ(k.flags, r.flags) << r.spec;
    EXPECT_EQ(k.next, nullptr) << r.spec;
  }
}

struct SpanRow {
  const char *line;
  const char *spec;
  char sep;
  uint32_t global;
  const char *key;
};

TEST(SortKeyExtract, FieldsAndCharacters) {
  const SpanRow rows[] = {
      // With a separator every field ends just after its separator.
      {"a:b:c", "2,2", ':', 0, "b"},
      {"a:b:c", "2", ':', 0, "b:c"},
      {"a:b:c", "1,2", ':', 0, "a:b"},
      {"a:b:c", "3,3", ':', 0, "c"},
      {"a:b:", "2,2", ':', 0, "b"},
      {"a:b", "3,3", ':', 0, ""},
      {"a::c", "2,2", ':', 0, ""},
      {"a::c", "3,3", ':', 0, "c"},
      {":x", "1,1", ':', 0, ""},
      // Without one a field is its leading blanks and then non-blanks.
      {"x  y z", "2,2", 0, 0, "  y"},
      {"x  y z", "2b,2", 0, 0, "y"},
      {"x  y z", "2,2", 0, SORT_B | SORT_BB, "y"},
      {"x  y z", "3", 0, 0, " z"},
      {"  lead", "1,1", 0, 0, "  lead"},
      {"x\ty", "2,2", 0, 0, "\ty"},
      {"a b c", "3,2", 0, 0, ""},
      {"a b", "9,9", 0, 0, ""},
      // Characters: the start counts from its field, the end from its own.
      {"abcd", "1.2,1.3", 0, 0, "bc"},
      {"abcd", "1.2", 0, 0, "bcd"},
      {"abc", "1.5", 0, 0, ""},
      {"abc", "1,1.10", 0, 0, "abc"},
      {"ab cdef", "2,2.3", 0, 0, " cd"},
      {"ab cdef", "2,2.3", ' ', 0, "cde"},
      {"ab cdef", "2.2,2.3", ' ', 0, "de"},
      {"aaa,zb,1", "2.1,2.2", ',', 0, "zb"},
      {"a,b,cd", "2,3.1", ',', 0, "b,c"},
      {"a,b,cd", "1.1,1.1", ',', 0, "a"},
      {"abc,def", "2.3,1.1", ',', 0, ""},
      // Blanks: b skips them at the start, bit 31 drops them at the end.
      {"  ab  ,x", "1,1", ',', 0, "  ab  "},
      {"  ab  ,x", "1b,1", ',', 0, "ab  "},
      {"  ab  ,x", "1,1b", ',', 0, "  ab"},
      {"  ab  ,x", "1,1", ',', SORT_B | SORT_BB, "ab"},
      {"   ", "1,1", ',', SORT_B | SORT_BB, ""},
      {"a \r", "1", 0, SORT_BB, "a"},
  };
  for (const auto &r : rows)
    EXPECT_EQ(KeyOf(r.line, r.spec, r.sep, r.global), r.key)
        << "line [" << r.line << "] key " << r.spec << " sep [" << r.sep << "]";
}

TEST(SortKeyExtract, Filters) {
  EXPECT_EQ(KeyOf("a-b c!", "1", 0, SORT_D), "ab c");
  EXPECT_EQ(KeyOf("aBc z", "1", 0, SORT_F), "ABC Z");
  EXPECT_EQ(KeyOf(std::string("a\x01\x7f\xff" "b~ ", 7), "1", 0, SORT_I), "ab~ ");
  EXPECT_EQ(KeyOf("a-b\xe9", "1", 0, SORT_D | SORT_F), "AB");
  EXPECT_EQ(KeyOf("x a-b", "2,2df", 0, 0), " AB");
}

TEST(SortKeyExtract, WholeLineIsTheLineItself) {
  std::string line = "some line";
  sort_key_t k = Key("1");
  std::string buf;
  std::string_view v = sort_get_key(line.c_str(), line.size(), k, SORT_R | SORT_N, 0, buf);
  EXPECT_EQ(v.data(), line.c_str());
  EXPECT_EQ(v.size(), line.size());
}

TEST(SortKeyExtract, HugeFieldNumbersEndAtTheLine) {
  EXPECT_EQ(KeyOf("a b c", "2147483647"), "");
  EXPECT_EQ(KeyOf("a:b:c", "1,2147483647", ':'), "a:b:c");
}

}  // namespace
