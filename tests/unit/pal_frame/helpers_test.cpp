// The frame's small helpers: path building, the executable's directory and
// integers read from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "libpal/os/posix/os_env.h"
#include "libpal/os/posix/os_exe.h"
#include "libpal/string/path_build.h"

// A slash is added only if neither side supplies a separator, and a backslash at the end of the
// directory counts as one. If both sides have one, a single slash is dropped: "/a/b/" and "/x"
// give "/a/b/x". Further slashes in the name stay, as in "/a/b//x".
TEST(PathBuild, JoinsWithOneSeparator) {
  struct { const char *dir, *name, *want; } rows[] = {
      {"/a/b/", "qxsh.ini", "/a/b/qxsh.ini"}, {"/a/b", "qxsh.ini", "/a/b/qxsh.ini"},
      {"/a/b/", "/x", "/a/b/x"},              {"/a/b", "//x", "/a/b//x"},
      {"a\\", "x", "a\\x"},                   {"", "x", "/x"},
      {"/", "", "/"},
  };
  for (auto &r : rows) {
    char out[64];
    EXPECT_STREQ(path_build2(out, sizeof out, r.dir, r.name), r.want) << r.dir << " + " << r.name;
  }
}

TEST(PathBuild, ResultThatDoesNotFitIsEmpty) {
  char out[8];
  // "/abc/de" has seven characters and fits with its NUL. One more letter needs nine bytes, and
  // the result is then empty instead of a shortened path that names something else.
  EXPECT_STREQ(path_build2(out, sizeof out, "/abc", "de"), "/abc/de");
  EXPECT_STREQ(path_build2(out, sizeof out, "/abc", "def"), "");
  EXPECT_STREQ(path_build2(out, sizeof out, "/abcdefgh", "x"), "");
  char big[4096];
  std::string dir(4000, 'd');
  // 4000 + "/" + 95 bytes is 4096 characters: one more than a path holds.
  EXPECT_EQ(strlen(path_build(big, dir.c_str(), std::string(94, 'n').c_str())), 4095u);
  EXPECT_EQ(strlen(path_build(big, dir.c_str(), std::string(95, 'n').c_str())), 0u);
}

TEST(OsExe, DirectoryOfTheRunningProgram) {
  char name[4096], dir[4096];
  ASSERT_EQ(os_exe_get_name(name, sizeof name), 0);
  ASSERT_EQ(os_exe_get_dir(dir, sizeof dir), 0);
  std::string n = name, d = dir;
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.back(), '/');
  // The directory is the program's name up to and including its last slash, so no slash may follow
  // it in the name.
  EXPECT_EQ(n.substr(0, d.size()), d);
  EXPECT_EQ(n.find('/', d.size()), std::string::npos);
  char tiny[4];
  EXPECT_EQ(os_exe_get_name(tiny, sizeof tiny), -1);
  EXPECT_STREQ(tiny, "");
}

TEST(OsEnv, StrictIntegers) {
  struct { const char *value; int want; } rows[] = {
      {"12", 12}, {" 7 ", 7}, {"-3", -3}, {"+4", 4}, {"0", 0}, {"1x", 0}, {"x", 0}, {"", 0},
      {"2147483647", 2147483647}, {"2147483648", 0}, {"-2147483648", -2147483647 - 1}, {"1 2", 0},
  };
  for (auto &r : rows) {
    // The final 1 overwrites the value of the previous row; with 0 every row would read "12".
    setenv("QX_TEST_INT", r.value, 1);
    // Blanks around a number are accepted, but anything else after it, or a value outside int,
    // makes the whole result 0. Callers cannot tell this from a real "0" or an unset variable.
    EXPECT_EQ(os_getenv_int("QX_TEST_INT"), r.want) << "[" << r.value << "]";
  }
  unsetenv("QX_TEST_INT");
  EXPECT_EQ(os_getenv_int("QX_TEST_INT"), 0);
  EXPECT_EQ(os_setenvf("QX_TEST_INT", "%d-%s", 5, "x"), 0);
  EXPECT_STREQ(os_getenv("QX_TEST_INT"), "5-x");
  EXPECT_EQ(os_unsetenv("QX_TEST_INT"), 0);
  EXPECT_EQ(os_getenv("QX_TEST_INT"), nullptr);
}
