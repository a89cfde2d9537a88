// Building a path from a directory and a backslash-escaped name.
#include <gtest/gtest.h>

#include <string>

#include "libpal/string/path_build.h"

// Joins a directory to a name whose backslash escapes are decoded first, with one separator
// between them.
TEST(PathBuildUnescape, DecodesTheNameAndJoins) {
  struct { const char *dir, *name, *want; } rows[] = {
      {"/tmp", "a\\tb", "/tmp/a\tb"},
      {"/tmp/", "x\\x41y", "/tmp/xAy"},
      {"", "n\\\\m", "/n\\m"},
      {"d", "/lead", "d/lead"},
  };
  for (auto &r : rows) {
    char out[PL_MAX_PATH];
    EXPECT_STREQ(path_build_unescape_name(out, r.dir, r.name), r.want) << r.dir << " + " << r.name;
  }
}

TEST(PathBuildUnescape, TooLongEmptiesTheResult) {
  // Directory, separator and name make 4201 characters, which must exceed PL_MAX_PATH; the result
  // is then empty, not cut.
  std::string dir(4000, 'd'), name(200, 'n');
  char out[PL_MAX_PATH] = "stale";
  EXPECT_STREQ(path_build_unescape_name(out, dir.c_str(), name.c_str()), "");
}
