// Control codes, level setters, information getters and the shutdown of the
// default logger.
#include <gtest/gtest.h>

#include <cstring>

#include "liblog/log_capture.h"
#include "libpal/memory/os_malloc.h"

namespace {

TEST(LogCtl, InvalidCodesPrintAndFail) {
  log2_t *l = log2_new();
  for (int code : {0, 9, 10, 25, 41, 44, 99, -1}) {
    FdCapture cap;
    int v = 0;
    EXPECT_EQ(log2_ioctl(l, code, &v, sizeof v), -1) << code;
    EXPECT_EQ(cap.Text(), "Invalid command code=" + std::to_string(code) + "\n");
  }
  log2_exit(l);
}

TEST(LogCtl, NumbersAndTheLevelRead) {
  log2_t *l = log2_new();
  int level = LOG_LV_WARN;
  EXPECT_EQ(log2_ioctl(l, LOG_CTL_LEVEL, &level, sizeof level), 0);
  int got = 0;
  EXPECT_EQ(log2_ioctl(l, LOG_CTL_GET_LEVEL, &got, 4), 0);
  EXPECT_EQ(got, LOG_LV_WARN);
  got = 0;
  EXPECT_EQ(log2_ioctl(l, LOG_CTL_GET_LEVEL, &got, 2), -1);
  EXPECT_EQ(got, 0);
  uint32_t flags = 0x99;
  EXPECT_EQ(log2_ioctl(l, LOG_CTL_FLAGS, &flags, sizeof flags), 0);
  log2_info_t info;
  ASSERT_EQ(log2_get_info(l, &info), 0);
  EXPECT_EQ(info.flags, 0x99u);
  EXPECT_EQ(info.level, LOG_LV_WARN);
  log2_exit(l);
}

TEST(LogCtl, NewLoggerDefaults) {
  log2_t *l = log2_new();
  log2_info_t info;
  ASSERT_EQ(log2_get_info(l, &info), 0);
  EXPECT_EQ(info.level, 7);
  EXPECT_EQ(info.flags, 0x27u);
  EXPECT_EQ(info.shell_on, 1);
  EXPECT_EQ(info.file_on, 0);
  EXPECT_EQ(info.syslog_on, 0);
  EXPECT_STREQ(log2_get_level_str(l), "dbg");
  EXPECT_STREQ(log2_get_file_name(l), "");
  EXPECT_EQ(log2_get_file_fd(l), -1);
  log2_exit(l);
}

TEST(LogCtl, LevelByNameAndConsoleLevel) {
  log2_t *l = log2_new();
  EXPECT_EQ(log2_ioctl(l, LOG_CTL_LEVEL_STR, "err", 0), 0);
  EXPECT_EQ(log2_get_level(l), LOG_LV_ERR);
  {
    FdCapture cap;
    EXPECT_EQ(log2_ioctl(l, LOG_CTL_LEVEL_STR, "foo", 0), -1);
    EXPECT_EQ(log2_ioctl(l, LOG_CTL_SHELL_LEVEL, "INFO", 0), -1);  // names are case-sensitive
    EXPECT_EQ(cap.Text(), "error: invalid level [foo]\nerror: invalid level [INFO]\n");
  }
  EXPECT_EQ(log2_get_level(l), LOG_LV_ERR);
  {
    FdCapture cap;
    EXPECT_EQ(log2_set_level_str(l, "bogus"), -1);
    EXPECT_EQ(cap.Text(), "error: invalid level [bogus]\n");
  }
  EXPECT_EQ(log2_set_level_str(l, "verb"), 0);
  EXPECT_STREQ(log2_get_level_str(l), "verb");
  log2_exit(l);
}

// Code 3 leaves the console level alone; log2_set_level moves both.
TEST(LogCtl, LevelCodeKeepsTheConsoleLevel) {
  log2_t *l = NewCollectingLogger();
  int on = 1;
  log2_ioctl(l, LOG_CTL_SHELL_ON, &on, sizeof on);
  log2_set_level(l, LOG_LV_INFO);
  log2_ioctl(l, LOG_CTL_LEVEL_STR, "verb", 0);
  {
    FdCapture cap;
    log2_printf(l, LOG_LV_DBG, "pal", "f", 1, "fn", "dbg\n");
    EXPECT_EQ(cap.Text(), "");
  }
  EXPECT_EQ(g_sink_lines.size(), 1u);
  log2_set_level_str(l, "verb");
  {
    FdCapture cap;
    log2_printf(l, LOG_LV_DBG, "pal", "f", 1, "fn", "dbg\n");
    EXPECT_EQ(cap.Text(), "dbg\n");
  }
  log2_exit(l);
}

TEST(LogCtl, FlagWordsCode) {
  log2_t *l = log2_new();
  EXPECT_EQ(log2_ioctl(l, LOG_CTL_FLAGS_STR, "time|tid|func", 0), 0);
  log2_info_t info;
  log2_get_info(l, &info);
  EXPECT_EQ(info.flags, 0x27u);
  log2_exit(l);
}

TEST(LogCtl, Switches) {
  log2_t *l = log2_new();
  int off = 0, on = 1;
  log2_info_t info;
  EXPECT_EQ(log2_ioctl(l, LOG_CTL_SHELL_ON, &off, sizeof off), 0);
  EXPECT_EQ(log2_ioctl(l, LOG_CTL_FILE_ON, &on, sizeof on), 0);
  EXPECT_EQ(log2_ioctl(l, LOG_CTL_SYSLOG_ON, &on, sizeof on), 0);
  log2_get_info(l, &info);
  EXPECT_EQ(info.shell_on, 0);
  EXPECT_EQ(info.file_on, 1);
  EXPECT_EQ(info.syslog_on, 1);
  log2_exit(l);
}

TEST(LogCtl, DumpListsTheSettings) {
  log2_t *l = log2_new();
  log2_set_level(l, LOG_LV_WARN);
  char *d = log2_dump(l);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d,
               "log_level=warn\nlog_shell_enale_out=1\nlog_file_enale_out=0\nlog_file_name=''\n"
               "log_file_max_size=2097152\nlog_syslog_enale_out=0\nlog_syslog_url=''\nlog_bsvlog_url=''\n");
  os_free(d);
  log2_exit(l);
}

TEST(LogCtlDeathTest, DefaultLoggerShutsDownOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int off = 0;
        log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &off, sizeof off);
        if (log2_printf(nullptr, LOG_LV_ERR, "pal", "f", 1, "fn", "before\n") != 0) exit(2);
        log2_exit(nullptr);
        if (log2_printf(nullptr, LOG_LV_ERR, "pal", "f", 1, "fn", "after\n") != -1) exit(3);
        if (log2_puts(nullptr, LOG_LV_ERR, "pal", "f", 1, "fn", "after\n") != -1) exit(4);
        if (log2_ioctl(nullptr, LOG_CTL_LEVEL_STR, "info", 0) != -1) exit(5);
        if (log2_set_level(nullptr, LOG_LV_INFO) != -1) exit(6);
        log2_exit(nullptr);  // a second exit finds it closed
        if (!pl_log_exit()) exit(7);
        // Every log call fails once the default logger is gone, other loggers' too.
        log2_t *l = log2_new();
        if (log2_printf(l, LOG_LV_ERR, "pal", "f", 1, "fn", "other\n") != -1) exit(8);
        log2_exit(l);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
