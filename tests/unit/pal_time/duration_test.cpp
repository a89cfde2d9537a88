// Tests of duration texts in words and as a clock, hour counts, speeds and
// counts, with plurals, thresholds, negative and over-long results.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/capture.h"
#include "libpal/string/str_duration.h"

namespace {

// Compares formatters that write into a caller's buffer with exact texts, mostly through tables of
// inputs. The rows sit on and around the points where a unit, a plural or the number of decimals
// changes, so a threshold moved by one step fails a row.
TEST(SecFmt, Words) {
  struct {
    double sec;
    const char *want;
  } rows[] = {
      {45.5, "45.500 seconds"},
      {3725, "1 hour 2 minutes"},
      {90000, "1 day 1 hour 0.000 second"},
      {0, "0.000 second"},
      {1.0, "1.000 second"},      // plural only above 1.0
      {1.5, "1.500 seconds"},
      {59.999, "59.999 seconds"},
      {60, "1 minute"},
      {119.9, "1 minute"},        // the seconds of the last minute are not written
      {120, "2 minutes"},
      {3600, "1 hour 0.000 second"},
      {7322, "2 hours 2 minutes"},
      {172800, "2 days 0.000 second"},
      {86400 + 61, "1 day 1 minute"},
      {-1, ""},                   // a negative duration writes nothing
      {NAN, ""},
  };
  for (auto &r : rows) {
    // The old text makes the rows that want an empty string meaningful: they pass only if the
    // formatter clears the buffer itself.
    char out[64] = "stale";
    EXPECT_STREQ(str_sec_fmt(r.sec, out, sizeof out), r.want) << r.sec;
  }
  // The text "1 hour 2 minutes" needs 17 bytes with its terminator, so it cannot fit here.
  char small[8];
  FdCapture log;
  EXPECT_EQ(str_sec_fmt(3725, small, sizeof small), nullptr);  // never a cut text
  EXPECT_STREQ(small, "");
}

// Hours appear from 3600 and days from 86400: 90061.5 is 86400 + 3600 + 60 + 1.5, hence
// 1_01:01:01.500.
TEST(SecFmt, Clock) {
  struct {
    double sec;
    const char *want;
  } rows[] = {
      {0, "00:00.000"},        {61.25, "01:01.250"},       {3599.5, "59:59.500"},
      {3600, "01:00:00.000"},  {3725.125, "01:02:05.125"}, {86399, "23:59:59.000"},
      {86400, "1_00:00:00.000"}, {90061.5, "1_01:01:01.500"}, {12 * 86400 + 5, "12_00:00:05.000"},
  };
  for (auto &r : rows) {
    char out[64];
    EXPECT_STREQ(str_sec_fmt_clock(r.sec, out, sizeof out), r.want) << r.sec;
  }
}

// A month counts as 720 hours and a year as 8760. Zero years, months and days are left out, but
// the hour is written even when zero, and the trailing blank belongs to the text.
TEST(HoursFmt, Table) {
  struct {
    int hours;
    const char *want;
  } rows[] = {
      {0, "0 hour "},
      {1, "1 hour "},
      {2, "2 hours "},
      {25, "1 day 1 hour "},
      {48, "2 days 0 hour "},
      {720, "1 month 0 hour "},
      {8760, "1 year 0 hour "},
      {8760 * 2 + 720 * 3 + 24 * 2 + 5, "2 years 3 months 2 days 5 hours "},
      {8760 + 1, "1 year 1 hour "},
  };
  for (auto &r : rows) {
    char out[64];
    EXPECT_STREQ(str_hours_fmt(r.hours, out, sizeof out), r.want) << r.hours;
  }
}

// A unit applies only above its threshold, so 1048576 is still written as 1024.0KB/S. Decimals
// grow from none for bytes to three for GB.
TEST(SpeedFmt, Thresholds) {
  struct {
    double bps;
    const char *want;
  } rows[] = {
      {0, "0B/S"},
      {1024, "1024B/S"},  // exactly 1024 is not above it
      {1536, "1.5KB/S"},
      {1048576, "1024.0KB/S"},
      {1048576 * 1.5, "1.50MB/S"},
      {1073741824.0, "1024.00MB/S"},
      {1073741824.0 * 2.5, "2.500GB/S"},
      {999.6, "1000B/S"},
  };
  for (auto &r : rows) {
    char out[32];
    EXPECT_STREQ(str_speed_fmt(r.bps, out, sizeof out), r.want) << r.bps;
  }
}

// Here a unit starts at its threshold, not above it. It is chosen before rounding: 9999 stays in Q
// and 9.999 becomes 10.00.
TEST(CountFmt, Thresholds) {
  struct {
    long long count;
    const char *want;
  } rows[] = {
      {0, "0 B"},          {999, "999 B"},         {1000, "1.00 Q"},          {9999, "10.00 Q"},
      {10000, "1.00 W"},   {123456, "12.35 W"},    {99999999, "10000.00 W"},  {100000000, "1.00 Y"},
      {250000000, "2.50 Y"}, {-5, "-5 B"},
  };
  for (auto &r : rows) {
    char out[32];
    EXPECT_STREQ(str_count_fmt(r.count, out, sizeof out), r.want) << r.count;
  }
}

}  // namespace
