// Helpers beside the platform start: paths beside the executable, reading a
// key and a line from the standard input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "libpal/os/posix/pl_helpers.h"

namespace {

std::string ExeDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  buf[n > 0 ? n : 0] = 0;
  std::string s = buf;
  return s.substr(0, s.rfind('/') + 1);
}

TEST(PlHelpers, ConfPathBesideTheExecutable) {
  std::string dir = ExeDir();
  char buf[4096];
  rmdir((dir + "conf").c_str());
  ASSERT_NE(os_conf_path(buf, "qxsh.ini"), nullptr);
  EXPECT_EQ(std::string(buf), dir + "qxsh.ini");
  ASSERT_EQ(mkdir((dir + "conf").c_str(), 0755), 0);
  ASSERT_NE(os_conf_path(buf, "qxsh.ini"), nullptr);
  EXPECT_EQ(std::string(buf), dir + "conf/qxsh.ini");
  rmdir((dir + "conf").c_str());
}

TEST(PlHelpers, ChdirToTheExecutableDirectory) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(os_chdir_exe_dir(), 0);
  char now[4096];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::string(now) + "/", ExeDir());
  ASSERT_EQ(chdir(saved), 0);
}

// A pipe stands in for the standard input (no terminal: no mode change).
TEST(PlHelpers, KeyAndLineFromStandardInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int saved = dup(0);
  dup2(fds[0], 0);
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  EXPECT_EQ(os_wait_key(), 'k');
  ASSERT_EQ(write(fds[1], "a line\n", 7), 7);
  close(fds[1]);
  char buf[32];
  clearerr(stdin);
  ASSERT_NE(os_stdin_gets(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "a line\n");
  EXPECT_EQ(os_stdin_gets(buf, sizeof buf), nullptr);
  EXPECT_EQ(os_wait_key(), -1);
  dup2(saved, 0);
  close(saved);
  close(fds[0]);
  clearerr(stdin);
}

}  // namespace
