// Wildcard lists of the configuration library: driver name patterns and
// section filters.
#include "libconf/ini/ini_glob.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfGlob, Table) {
  struct {
    const char *text, *patterns;
    int icase, expect;
  } rows[] = {
      {"x.ini", "*.ini", 0, 1},
      {"X.INI", "*.ini", 1, 1},
      {"X.INI", "*.ini", 0, 0},
      {"x.ini.bak", "*.ini", 1, 0},
      {"a.cfg", "*.ini|*.qxi|*.inf|*.cfg|*.dat", 1, 1},
      {"abc", "a?c", 0, 1},
      {"ac", "a?c", 0, 0},
      {"ax", "[!0-9]x", 0, 1},
      {"1x", "[!0-9]x", 0, 0},
      {"]x", "[]]x", 0, 1},
      {"a[b", "a[b", 0, 1},  // an unclosed class is a plain '['
      {"B", "[a-c]", 1, 1},
      {"B", "[a-c]", 0, 0},
      {"a*b", "a\\*b", 0, 1},
      {"axb", "a\\*b", 0, 0},
      {"", "", 0, 1},
      {"x", "", 0, 0},
      {"", "a||b", 0, 1},  // an empty item matches only an empty text
      {"aXbXc", "a*b*c", 0, 1},
      {"abcabd", "*abd", 0, 1},
      {"ab", "ab*", 0, 1},
      {"a", "*?", 0, 1},
      {"", "*?", 0, 0},
  };
  for (auto &r : rows)
    EXPECT_EQ(conf_glob_match_list(r.text, r.patterns, r.icase), r.expect) << r.text << " ~ " << r.patterns;
  EXPECT_EQ(conf_glob_match_list(nullptr, "*", 0), 0);
  EXPECT_EQ(conf_glob_match_list("x", nullptr, 0), 0);
}

}  // namespace
