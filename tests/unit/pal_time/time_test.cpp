// Tests of date and time texts: each of the nine layouts, local and UTC
// conversion, parsing both forms, relative dates and the clock records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/capture.h"
#include "libpal/os/posix/pl_clock.h"
#include "libpal/string/str_time.h"

namespace {

// A fixed zone two hours east of UTC, written as a POSIX TZ rule so no zone files are needed.
class TimeZone : public testing::Test {
 protected:
  void SetUp() override {
    const char *tz = getenv("TZ");
    had_ = tz != nullptr;
    if (had_) old_ = tz;
    setenv("TZ", "QXT-2", 1);
    tzset();
  }
  void TearDown() override {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

struct tm sample_tm() {
  struct tm tm;
  memset(&tm, 0, sizeof tm);
  tm.tm_year = 2025 - 1900;
  tm.tm_mon = 6;  // July
  tm.tm_mday = 12;
  tm.tm_hour = 8;
  tm.tm_min = 30;
  tm.tm_sec = 5;
  return tm;
}

TEST(TimeLayouts, EachOfTheNine) {
  const struct tm tm = sample_tm();
  const uint32_t nsec = 123456789;
  const char *want[] = {
      "2025-07-12 08:30:05",
      "2025-07-12 08:30:05.123",
      "2025-07-12 08:30:05.123456",
      "2025-07-12 08:30:05.123456789",
      "08:30:05",
      "08:30:05.123",
      "20250712083005",
      "20250712083005123",
      "20250712083005123456",
  };
  for (int type = 0; type <= 8; type++) {
    char out[64] = "stale";
    EXPECT_STREQ(os_get_time_type2(&tm, nsec, type, out, sizeof out), want[type]) << type;
  }
  // Small fractions keep their leading zeros.
  char out[64];
  EXPECT_STREQ(os_get_time_type2(&tm, 7000000, OS_TIME_MSEC, out, sizeof out), "2025-07-12 08:30:05.007");
  EXPECT_STREQ(os_get_time_type2(&tm, 42, OS_TIME_NSEC, out, sizeof out), "2025-07-12 08:30:05.000000042");
}

TEST(TimeLayouts, UnknownTypeAndSmallBuffer) {
  const struct tm tm = sample_tm();
  char out[64] = "untouched";
  {
    FdCapture log;
    EXPECT_EQ(os_get_time_type2(&tm, 0, 9, out, sizeof out), nullptr);
    EXPECT_EQ(os_get_time_type2(&tm, 0, -1, out, sizeof out), nullptr);
    std::string text = log.Text();
    EXPECT_NE(text.find("invalid type=9"), std::string::npos);
    EXPECT_NE(text.find("invalid type=-1"), std::string::npos);
  }
  EXPECT_STREQ(out, "untouched");
  char small[20];  // layout 0 needs 20 bytes with its NUL
  EXPECT_STREQ(os_get_time_type2(&tm, 0, OS_TIME_SEC, small, sizeof small), "2025-07-12 08:30:05");
  FdCapture log;
  EXPECT_EQ(os_get_time_type2(&tm, 0, OS_TIME_MSEC, small, sizeof small), nullptr);
  EXPECT_STREQ(small, "");
}

TEST_F(TimeZone, LocalAndUtc) {
  const os_timespec_t t{1752309005, 250000000};  // 2025-07-12 08:30:05.250 UTC
  char out[64];
  EXPECT_STREQ(os_get_timespec_type_utc(&t, OS_TIME_MSEC, out, sizeof out), "2025-07-12 08:30:05.250");
  EXPECT_STREQ(os_get_timespec_type(&t, OS_TIME_MSEC, out, sizeof out), "2025-07-12 10:30:05.250");
  EXPECT_STREQ(os_get_timespec_type_s(&t, OS_TIME_CLOCK), "10:30:05");
  EXPECT_STREQ(os_time_fmt(1752309005, out, sizeof out), "2025-07-12 10:30:05");
  EXPECT_STREQ(os_time_fmt_s(0), "1970-01-01 02:00:00");
  EXPECT_STREQ(os_time_fmt_s(INT64_MAX), "0000-00-00 00:00:00");  // cannot be converted
  const os_timespec_t bad{INT64_MAX, 0};
  EXPECT_EQ(os_get_timespec_type(&bad, OS_TIME_SEC, out, sizeof out), nullptr);
  EXPECT_STREQ(out, "");
  EXPECT_STREQ(os_get_timespec_type_s(&bad, OS_TIME_SEC), "");
}

TEST_F(TimeZone, Now) {
  // The current time in layout 1 has the stamp's shape; its date agrees with os_date_code and the record.
  std::string now = os_get_time_type_s(OS_TIME_MSEC);
  ASSERT_EQ(now.size(), 23u) << now;
  EXPECT_EQ(now[4], '-');
  EXPECT_EQ(now[10], ' ');
  EXPECT_EQ(now[19], '.');
  char out[64];
  ASSERT_NE(os_get_time_type(OS_TIME_DIGITS, out, sizeof out), nullptr);
  EXPECT_EQ(strlen(out), 14u);
  os_systemtime_t st;
  ASSERT_EQ(os_get_systemtime(&st), 0);
  uint32_t code = os_date_code();
  EXPECT_EQ(code >> 16, static_cast<uint32_t>(st.year - 1900));
  EXPECT_EQ((code >> 8) & 0xff, static_cast<uint32_t>(st.month - 1));
  EXPECT_EQ(code & 0xff, st.day);
  EXPECT_GE(st.month, 1);
  EXPECT_LE(st.month, 12);
  EXPECT_LE(st.wday, 6);
  EXPECT_LE(st.msec, 999);
  char today[16];
  ASSERT_NE(os_get_date_rel("today", today, sizeof today), nullptr);
  char want[32];
  snprintf(want, sizeof want, "%04d-%02d-%02d", st.year, st.month, st.day);
  EXPECT_STREQ(today, want);
}

TEST_F(TimeZone, RelativeDates) {
  struct {
    const char *word;
    int64_t offset;
  } rows[] = {{"today", 0}, {"last_week", 604800}, {"last_mon", 2592000}, {"last_year", 31536000}};
  for (auto &r : rows) {
    char out[16] = "stale";
    ASSERT_NE(os_get_date_rel(r.word, out, sizeof out), nullptr) << r.word;
    // The date of now less the offset, as the C library's own formatter writes it.
    time_t t = time(nullptr) - r.offset;
    struct tm tm;
    localtime_r(&t, &tm);
    char want[16];
    strftime(want, sizeof want, "%Y-%m-%d", &tm);
    EXPECT_STREQ(out, want) << r.word;
  }
  char out[16] = "untouched";
  EXPECT_EQ(os_get_date_rel("yesterday", out, sizeof out), nullptr);
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(os_get_date_rel("Today", out, sizeof out), nullptr);
  EXPECT_STREQ(out, "untouched");
}

TEST(TimeParse, BothForms) {
  // The digit form and the separated form (no leading zeros) of one moment.
  const struct {
    const char *text;
    int type;
  } rows[] = {{"20250712083005", OS_TIME_DIGITS}, {"2025-7-12 8:30:5", OS_TIME_SEC}};
  for (const auto &r : rows) {
    struct tm tm;
    ASSERT_EQ(os_time_parse(r.text, r.type, &tm), 0) << r.text;
    EXPECT_EQ(tm.tm_year, 125) << r.text;
    EXPECT_EQ(tm.tm_mon, 6) << r.text;
    EXPECT_EQ(tm.tm_mday, 12) << r.text;
    EXPECT_EQ(tm.tm_hour, 8) << r.text;
    EXPECT_EQ(tm.tm_min, 30) << r.text;
    EXPECT_EQ(tm.tm_sec, 5) << r.text;
    EXPECT_EQ(tm.tm_isdst, -1) << r.text;
  }
}

TEST(TimeParse, Refused) {
  struct {
    const char *text;
    int type;
  } rows[] = {
      {"2025071208300", OS_TIME_DIGITS},     // 13 digits: never read past the end
      {"202507120830051", OS_TIME_DIGITS},   // 15 digits
      {"2025071208300x", OS_TIME_DIGITS},
      {"", OS_TIME_DIGITS},
      {"2025-07-12 08:30", OS_TIME_SEC},     // five fields
      {"2025/07/12 08:30:05", OS_TIME_SEC},
      {"", OS_TIME_SEC},
      {"2025-07-12 08:30:05", OS_TIME_MSEC}, // only types 0 and 6 parse
      {"20250712083005", 7},
  };
  for (auto &r : rows) {
    struct tm tm;
    memset(&tm, 0x55, sizeof tm);
    EXPECT_EQ(os_time_parse(r.text, r.type, &tm), -1) << r.text;
    EXPECT_EQ(tm.tm_year, 0x55555555) << "untouched on failure: " << r.text;
  }
  EXPECT_EQ(os_time_parse(nullptr, OS_TIME_SEC, nullptr), -1);
}

TEST_F(TimeZone, ParseToSeconds) {
  EXPECT_EQ(os_time_parse_utc("2025-07-12 08:30:05", OS_TIME_SEC), 1752309005);
  EXPECT_EQ(os_time_parse_utc("20250712083005", OS_TIME_DIGITS), 1752309005);
  EXPECT_EQ(os_time_parse_local("2025-07-12 10:30:05", OS_TIME_SEC), 1752309005);  // two hours east
  EXPECT_EQ(os_time_parse_str("2025-07-12 10:30:05"), 1752309005);
  EXPECT_EQ(os_time_parse_local("not a time", OS_TIME_SEC), 0);
  EXPECT_EQ(os_time_parse_utc("1", OS_TIME_DIGITS), 0);
  EXPECT_EQ(os_time_parse_utc("2100-01-01 00:00:00", OS_TIME_SEC), 4102444800);  // past 2038
  // A layout-0 text reads back to the time it was made from.
  char out[32];
  ASSERT_NE(os_time_fmt(1752309005, out, sizeof out), nullptr);
  EXPECT_EQ(os_time_parse_str(out), 1752309005);
}

TEST(Elapsed, Format) {
  char out[32];
  uint64_t start = os_mclock_us();
  ASSERT_NE(os_elapsed_fmt(start, out, sizeof out), nullptr);
  std::string s = out;
  size_t dot = s.find('.');
  ASSERT_NE(dot, std::string::npos) << s;
  EXPECT_EQ(s.size() - dot - 1, 6u) << s;  // six digits of microseconds
  ASSERT_NE(os_elapsed_fmt(start - 2500000, out, sizeof out), nullptr);
  EXPECT_EQ(std::string(out).substr(0, 2), "2.");
  ASSERT_NE(os_elapsed_fmt(start + 100000000, out, sizeof out), nullptr);  // a start in the future
  EXPECT_STREQ(out, "0.000000");
}

}  // namespace
