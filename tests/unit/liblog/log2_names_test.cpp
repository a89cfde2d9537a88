// Level vocabularies and prefix flag words.
#include <gtest/gtest.h>

#include "liblog/log_capture.h"

namespace {

TEST(LogNames, LevelTables) {
  struct Row {
    int level;
    const char *conf, *display, *syslog;
  } rows[] = {
      {2, "crit", "CRIT", "error"}, {3, "err", "ERROR", "error"},  {4, "warn", "WARN", "warning"},
      {5, "noti", "NOTI", "warning"}, {6, "info", "INFO", "info"}, {7, "dbg", "DEBUG", "debug"},
      {8, "verb", "VERB", "debug"},
  };
  // The syslog names are checked in one direction only because several levels share one: 2 and 3
  // both give "error", 4 and 5 "warning", 7 and 8 "debug".
  for (const Row &r : rows) {
    EXPECT_STREQ(log_level_2_str(r.level), r.conf);
    EXPECT_STREQ(log_prefix_2_str(r.level), r.display);
    EXPECT_STREQ(log_syslog_2_str(r.level), r.syslog);
    EXPECT_EQ(log_level_2_int(r.conf), r.level);
    EXPECT_EQ(log_prefix_2_int(r.display), r.level);
  }
  EXPECT_STREQ(log_level_2_str(9), "unkown(9)");
  EXPECT_STREQ(log_prefix_2_str(1), "unkown(1)");
}

TEST(LogNames, UnknownNamesPrint) {
  // The capture must exist before the calls, since the messages are compared as one text in call
  // order.
  FdCapture cap;
  EXPECT_EQ(log_level_2_int("Info"), -1);
  EXPECT_EQ(log_level_2_int(""), -1);
  EXPECT_EQ(log_prefix_2_int("info"), -1);
  EXPECT_EQ(cap.Text(), "error: invalid level [Info]\nerror: invalid level []\nerror: invalid prefix [info]\n");
}

TEST(LogNames, ListAndTableText) {
  EXPECT_STREQ(log_level_list(), "verb|dbg|info|noti|warn|err|crit");
  EXPECT_STREQ(log_level_table_text(),
               "log.verb=8\nlog.dbg=7\nlog.info=6\nlog.noti=5\nlog.warn=4\nlog.err=3\nlog.crit=2");
}

// Words apply from left to right onto a start value of 0x20, which "no_colour" clears.
// "time|tid|func" adds 0x02 and 0x05, giving 0x27. "time|time_ms" ends at 0x60 because time_ms
// clears 0x02, while "time_ms|time" keeps both bits, 0x62.
TEST(LogNames, FlagWords) {
  struct Row {
    const char *words;
    unsigned want;
    const char *err;
  } rows[] = {
      {"", 0x20, ""},
      {"time|tid|func", 0x27, ""},
      {"no_colour", 0x00, ""},
      {"tid_name", 0xa0, ""},
      {"file", 0x38, ""},
      {"time_ms|time", 0x62, ""},
      {"time|time_ms", 0x60, ""},
      {"tid||func|", 0x25, ""},
      {"tid|bogus|func", 0x25, "Invalid tags: [bogus]\n"},
      {"TIME", 0x20, "Invalid tags: [TIME]\n"},
  };
  for (const Row &r : rows) {
    // A new capture per row keeps one row's message out of the next comparison.
    FdCapture cap;
    EXPECT_EQ(log_flags_2_int(r.words), r.want) << r.words;
    EXPECT_EQ(cap.Text(), r.err) << r.words;
  }
}

}  // namespace
