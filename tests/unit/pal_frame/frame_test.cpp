// The application frame: start facts in the environment, the second stage's
// configuration path and banner, and an exit that runs its callback once.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "libpal/memory/os_malloc.h"
#include "libpal/tframe/app.h"
#include "liblog/log2.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// g_app is shared by all tests in the process and some of them change it, so tests that print the
// banner fill in the identity again first.
static void fill_identity() {
  g_app.app_name = "qxsh";
  g_app.app_ver = "1.0.2.0";
  g_app.app_ver_date = "2025-7-12";
  g_app.app_desc = "QOXEL Shell Tool";
  g_app.app_conf_file = "qxsh.ini";
  g_app.os_name = "freebsd";
  g_app.arch = "x86";
}

// Counts occurrences, not lines: two matches on one line count as two. The search resumes one
// character after each match.
static size_t count_lines_with(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) n++;
  return n;
}

// The hooks are lambdas without captures, so what they observe is passed to the tests through
// globals.
static int g_pre_init_calls;
static std::string g_conf_seen;

TEST(Frame, InitSetsStartFactsAndCallsPreInit) {
  // Removing any inherited value first means the one checked below was set by app_init.
  unsetenv("proc_start_time");
  g_app.pre_init_proc = [] { g_pre_init_calls++; };
  char a0[] = "prog", a1[] = "two words", a2[] = "x";
  char *argv[] = {a0, a1, a2, nullptr};
  EXPECT_EQ(app_init(3, argv), 0);  // no option parser: the first stage only
  EXPECT_EQ(g_pre_init_calls, 1);
  // An argument containing a space is put in quotes, and each argument is followed by a space, the
  // last one included.
  EXPECT_STREQ(g_app.cmdline, "prog \"two words\" x ");
  const char *t = getenv("proc_start_time");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(strlen(t), 14u);
  for (const char *p = t; *p; p++) EXPECT_TRUE(isdigit((unsigned char)*p)) << t;
  EXPECT_EQ(std::string(getenv("pid")), std::to_string(getpid()));
  g_app.pre_init_proc = nullptr;
}

TEST(Frame, SecondStageWithoutConfigurationFileUsesTheBareName) {
  fill_identity();
  g_app.conf_load_proc = [](const char *path) {
    g_conf_seen = path;
    return 0;
  };
  g_app_opt.chdir_exe_dir = 0;
  CaptureStderr();
  EXPECT_EQ(app_opt_set(), 0);
  std::string err = GetCapturedStderr();
  EXPECT_EQ(g_conf_seen, "qxsh.ini");
  EXPECT_STREQ(g_app_opt.conf_file, "qxsh.ini");
  EXPECT_NE(err.find("qxsh-freebsd-x86 v1.0.2.0 (2025-7-12) - QOXEL Shell Tool\n"), std::string::npos) << err;
}

TEST(Frame, SecondStageKeepsAnExistingConfigurationPath) {
  fill_identity();
  char path[] = "/tmp/qxframeXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // The option owns its string on the heap: the old value is released and the new one is a copy.
  // Storing the local array itself would leave a dangling pointer that app_exit later frees.
  os_free(g_app_opt.conf_file);
  g_app_opt.conf_file = os_strdup(path);
  CaptureStderr();
  EXPECT_EQ(app_opt_set(), 0);
  GetCapturedStderr();
  // This test installs no loader of its own. The one set by the previous test is still in g_app
  // and records the path, so the order of the two matters.
  EXPECT_EQ(g_conf_seen, path);
  unlink(path);
}

TEST(Frame, BannerAndNoticeOnStandardError) {
  fill_identity();
  g_app.app_notice = "a notice";
  CaptureStderr();
  app_baner();
  EXPECT_EQ(GetCapturedStderr(), "qxsh-freebsd-x86 v1.0.2.0 (2025-7-12) - QOXEL Shell Tool\na notice\n");
  g_app.app_notice = nullptr;
  CaptureStderr();
  app_baner();
  EXPECT_EQ(GetCapturedStderr(), "qxsh-freebsd-x86 v1.0.2.0 (2025-7-12) - QOXEL Shell Tool\n");
}

TEST(Frame, BannerInTheLogWithCommandLineAndOsFacts) {
  fill_identity();
  log2_set_level_str(nullptr, "dbg");
  g_app_opt.banner_log = 1;
  g_app_opt.banner_cmdline = 1;
  CaptureStderr();
  app_baner();
  std::string err = GetCapturedStderr();
  EXPECT_EQ(count_lines_with(err, "qxsh-freebsd-x86 v1.0.2.0"), 2u) << err;  // the log line and the banner
  // The command line text is the one app_init built in the first test, which has to run before
  // this one in the same process.
  EXPECT_NE(err.find("cmdline=[prog \"two words\" x ] os=["), std::string::npos) << err;
  g_app_opt.banner_log = 0;
  g_app_opt.banner_cmdline = 0;
  CaptureStderr();
  app_baner();
  EXPECT_EQ(count_lines_with(GetCapturedStderr(), "qxsh-freebsd-x86 v1.0.2.0"), 1u);
}

TEST(Frame, MissingIdentityIsAFailedAssertion) {
  // The statement runs in a child process, so the null description does not reach later tests. The
  // expected text is a regular expression, in which each dot matches any character.
  EXPECT_DEATH(
      {
        g_app.app_desc = nullptr;
        app_opt_set();
      },
      "g_app.app_desc!=NULL");
}

static int g_exit_calls;

TEST(Frame, ExitRunsItsCallbackOnceAndFreesTheOptions) {
  // The child's exit leaves the parent's options intact. The second app_exit must neither run the
  // callback again nor free the strings again, which the cleared pointers make possible. The log
  // file name is a heap copy because app_exit frees it.
  EXPECT_EXIT(
      {
        g_app.exit_proc = [] { g_exit_calls++; };
        g_app_opt.log_file = os_strdup("x.log");
        g_app_opt.banner_log = 1;
        app_exit();
        app_exit();
        bool zero = g_app_opt.log_file == nullptr && g_app_opt.banner_log == 0 && g_app_opt.conf_file == nullptr;
        fprintf(stderr, "calls=%d zero=%d\n", g_exit_calls, zero);
        exit(0);
      },
      testing::ExitedWithCode(0), "calls=1 zero=1");
}
