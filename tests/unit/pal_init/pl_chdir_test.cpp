// Per-mount working directories resolved as text.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "libpal/os/posix/pl_chdir.h"
#include "libpal/basic/verror.h"
#include "liblog/log2.h"

namespace {

// Exercises working directories that are held as text in a caller's buffer. The first test
// compares resolved texts without needing real paths, while the second runs against a temporary
// tree, because there the target has to exist and be a directory. Both switch the logger's console
// off before the expected failures and on again at the end, so the setting does not carry over to
// later tests.
TEST(PlChdir, Resolve) {
  struct Row {
    const char *cur, *arg, *want;
  } rows[] = {
      {"/", "..", "/"},          {"/a/b", "..", "/a/"},       {"/a/b/", "..", "/a/"},
      {"/a/b", "x", "/a/b/x"},   {"/a/b", ".", "/a/b"},       {"/a/b", "/c//d", "/c/d"},
      {"/a/b", "../x", "/a/x"},  {"/a/b", "./x/./y", "/a/b/x/y"}, {"/a", "..", "/"},
      {"/a/b", "x\\y", "/a/b/x/y"},
  };
  char out[4096];
  for (const Row &r : rows) {
    ASSERT_NE(os_chdir_resolve(r.cur, r.arg, out, sizeof out), nullptr) << r.cur << " " << r.arg;
    EXPECT_STREQ(out, r.want) << r.cur << " " << r.arg;
  }
  // Four bytes cannot hold "/a/b/long", which needs nine characters and a terminator, so the
  // resolver has to return null.
  char small[4];
  int off = 0;
  log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &off, sizeof off);
  EXPECT_EQ(os_chdir_resolve("/a/b", "long", small, sizeof small), nullptr);
  int on = 1;
  log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &on, sizeof on);
}

TEST(PlChdir, ChangeOnlyToDirectories) {
  char tmpl[] = "/tmp/qxcdXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string base = tmpl;
  ASSERT_EQ(mkdir((base + "/sub").c_str(), 0755), 0);
  FILE *f = fopen((base + "/file").c_str(), "w");
  fclose(f);
  int off = 0;
  log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &off, sizeof off);

  char cur[4096];
  // The buffer is both input and output: each successful call rewrites it, so the steps below
  // depend on their order.
  snprintf(cur, sizeof cur, "%s", base.c_str());
  EXPECT_EQ(os_chdir_mt(cur, "sub"), 0);
  EXPECT_EQ(std::string(cur), base + "/sub");
  EXPECT_EQ(os_chdir_mt(cur, ".."), 0);
  // Going up keeps a trailing slash, as in the resolve row that turns "/a/b" into "/a/".
  EXPECT_EQ(std::string(cur), base + "/");
  EXPECT_EQ(os_chdir_mt(cur, "missing"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(os_chdir_mt(cur, "file"), -1);  // "not a directory" recorded
  EXPECT_EQ(errno, verr_2_posix(VERR_NOT_A_DIRECTORY));
  EXPECT_EQ(std::string(cur), base + "/");  // unchanged by failures
  EXPECT_NE(std::string(log2_get_last_log(nullptr)).find("is_failed"), std::string::npos);
  snprintf(cur, sizeof cur, "/");
  EXPECT_EQ(os_chdir_mt(cur, ".."), 0);
  EXPECT_STREQ(cur, "/");

  int on = 1;
  log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &on, sizeof on);
  // rmdir removes only empty directories, so the file and the subdirectory go before the base.
  unlink((base + "/file").c_str());
  rmdir((base + "/sub").c_str());
  rmdir(base.c_str());
}

}  // namespace
