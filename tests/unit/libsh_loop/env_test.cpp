// The shell's private environment and the NAME=VALUE assignment rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "libsh/libsh_env.h"

// Checks a private NAME=VALUE table that init_envv() copies from the process environment and
// free_envv() drops, so each test brackets its calls with that pair and starts from a fresh copy.
TEST(Env, CopiedFromTheProcessAndKeptApart) {
  setenv("QX_ENV_SEEN", "5", 1);
  init_envv();
  EXPECT_STREQ(libsh_getenv("QX_ENV_SEEN"), "5");
  EXPECT_EQ(libsh_env_assign("QX_ENV_SEEN=6"), 0);
  EXPECT_STREQ(libsh_getenv("QX_ENV_SEEN"), "6");
  EXPECT_STREQ(getenv("QX_ENV_SEEN"), "5");  // the process environment is untouched
  free_envv();
  EXPECT_EQ(libsh_envv(), nullptr);
}

TEST(Env, ReplaceKeepsThePlace) {
  init_envv();
  char **v = libsh_envv();
  int n = 0;
  while (v[n]) n++;
  ASSERT_EQ(libsh_setenv("QX_ENV_A", "1"), 0);
  ASSERT_EQ(libsh_setenv("QX_ENV_B", nullptr), 0);
  int ia = libsh_env_index("QX_ENV_A");
  // The vector held n entries, so the first new name takes index n, where the null terminator
  // stood, and QX_ENV_B follows at n + 1.
  EXPECT_EQ(ia, n);
  EXPECT_EQ(libsh_setenv("QX_ENV_A", "2"), 0);
  EXPECT_EQ(libsh_env_index("QX_ENV_A"), ia);
  EXPECT_STREQ(libsh_envv()[ia], "QX_ENV_A=2");
  EXPECT_STREQ(libsh_getenv("QX_ENV_B"), "");
  // A failed lookup returns the terminator's index, here n + 2 after two additions.
  EXPECT_EQ(libsh_env_index("QX_ENV"), n + 2);  // a prefix is no name
  EXPECT_EQ(libsh_envv()[n + 2], nullptr);
  free_envv();
}

TEST(Env, AssignmentRules) {
  init_envv();
  std::string n255(255, 'N'), n256(256, 'N'), v255(255, 'v'), v256(256, 'v');
  struct { std::string text; int want; } rows[] = {
      {"A=1", 0},          {"A=b c", 0},          {"A=", -1},       {"=x", -1},
      {"A=b=c", -1},       {"A B=1", -1},         {"A\tB=1", -1},   {"A", -1},
      {n255 + "=1", 0},    {n256 + "=1", -1},     {"A=" + v255, 0}, {"A=" + v256, -1},
      {"", -1},
  };
  for (auto &r : rows) EXPECT_EQ(libsh_env_assign(r.text.c_str()), r.want) << r.text.substr(0, 20);
  // The rows share one table: v255 was the last value accepted for A, and the refused 256-byte
  // value left it alone.
  EXPECT_EQ(libsh_getenv("A"), std::string(255, 'v'));
  free_envv();
}
