// crond's time fields: items, ranges that wrap, names, steps and the texts
// that are refused; the day rule and which minutes a job line is due in.
#include <set>
#include <vector>

#include "crond_fixture.h"

namespace {

// The wanted numbers are positions in the flag array, not the numbers written in the field: month
// "12" is index 11, while day of month "1" is index 1 and index 0 stays unused.
struct FieldRow {
  cron_field_kind kind;
  const char *text;
  std::set<int> want;  // flag indexes set (months from 0, days from 0)
};

// Indexed by cron_field_kind, so the order must be that of the enumeration: minute, hour, day of
// month, month, day of week. Days of the month take 32 places because they are stored under their
// own number.
constexpr int kSizes[] = {60, 24, 32, 12, 7};

// Both ends are included, and a > b gives an empty set. Wrapped ranges therefore have to be put
// together by hand, as hours52 is below.
std::set<int> Range(int a, int b) {
  std::set<int> s;
  for (int i = a; i <= b; i++) s.insert(i);
  return s;
}

std::set<int> Parse(cron_field_kind kind, const char *text, bool *ok) {
  // The array has the size of the largest field whatever the kind, so that a shorter field leaves
  // a tail of zeros in which a write past its end shows up.
  uint8_t flags[60] = {};
  *ok = cron_parse_field(kind, text, flags);
  std::set<int> got;
  for (int i = 0; i < kSizes[kind]; i++)
    if (flags[i]) got.insert(i);
  for (int i = kSizes[kind]; i < 60; i++) EXPECT_EQ(flags[i], 0) << text << " wrote past its field";
  return got;
}

TEST(CrondField, ItemsRangesNamesAndSteps) {
  std::set<int> hours52 = Range(5, 23);
  hours52.insert({0, 1, 2});
  std::set<int> odd_days;
  for (int d = 1; d <= 31; d += 2) odd_days.insert(d);
  // In "50-5/4" the steps are 50, 54, 58, then 62 - 60 = 2, and 6 lies past the end. Sunday is
  // both 0 and 7 but has one flag, so "5-7" sets 5, 6 and 0, and "7-2" begins on Sunday.
  const FieldRow rows[] = {
      {CRON_MIN, "*/15", {0, 15, 30, 45}},
      {CRON_MIN, "*", Range(0, 59)},
      {CRON_MIN, "0", {0}},
      {CRON_MIN, "59", {59}},
      {CRON_MIN, "1,5,7", {1, 5, 7}},
      {CRON_MIN, "1-10/3", {1, 4, 7, 10}},
      {CRON_MIN, "50-5/4", {50, 54, 58, 2}},  // the step goes on across the wrap
      {CRON_MIN, "5/10", {5}},                // a single value is a range of one
      {CRON_HOUR, "5-2", hours52},
      {CRON_HOUR, "0-23", Range(0, 23)},
      {CRON_HOUR, "9-17,22", {9, 10, 11, 12, 13, 14, 15, 16, 17, 22}},
      {CRON_MDAY, "*", Range(1, 31)},
      {CRON_MDAY, "*/2", odd_days},
      {CRON_MDAY, "30-2", {30, 31, 1, 2}},
      {CRON_MON, "1", {0}},
      {CRON_MON, "12", {11}},
      {CRON_MON, "jan,Mar,DEC", {0, 2, 11}},
      {CRON_MON, "nov-feb", {10, 11, 0, 1}},
      {CRON_MON, "*/3", {0, 3, 6, 9}},
      {CRON_DOW, "mon-fri", {1, 2, 3, 4, 5}},
      {CRON_DOW, "SUN", {0}},
      {CRON_DOW, "7", {0}},
      {CRON_DOW, "5-7", {5, 6, 0}},
      {CRON_DOW, "0-7", Range(0, 6)},
      {CRON_DOW, "7-7", {0}},
      {CRON_DOW, "7-2", {0, 1, 2}},
      {CRON_DOW, "1-7", Range(0, 6)},
      {CRON_DOW, "sat-mon", {6, 0, 1}},
      {CRON_DOW, "*", Range(0, 6)},
  };
  for (const auto &r : rows) {
    bool ok;
    EXPECT_EQ(Parse(r.kind, r.text, &ok), r.want) << r.text;
    EXPECT_TRUE(ok) << r.text;
  }
}

TEST(CrondField, TextsOutsideTheSyntaxOrRangeAreRefused) {
  // Besides numbers out of range, the rows cover missing parts, a step of zero, blanks, a number
  // too large for an int, names that are not exactly three letters, and names that belong to
  // another field.
  const std::pair<cron_field_kind, const char *> rows[] = {
      {CRON_MIN, "61"},    {CRON_MIN, "60"},     {CRON_HOUR, "24"},    {CRON_MDAY, "0"},     {CRON_MDAY, "32"},
      {CRON_MON, "0"},     {CRON_MON, "13"},     {CRON_DOW, "8"},      {CRON_MIN, ""},       {CRON_MIN, "a"},
      {CRON_MIN, "1-"},    {CRON_MIN, "-1"},     {CRON_MIN, "*/0"},    {CRON_MIN, "*/"},     {CRON_MIN, "1/x"},
      {CRON_MIN, "1,,2"},  {CRON_MIN, "1,"},     {CRON_MIN, "*-3"},    {CRON_MIN, "jan"},    {CRON_HOUR, "mon"},
      {CRON_DOW, "monday"}, {CRON_MON, "ja"},    {CRON_DOW, "mon-jan"}, {CRON_MIN, "1 2"},   {CRON_MIN, "99999999999"},
  };
  for (const auto &[kind, text] : rows) {
    bool ok;
    // The flags returned for a refused text are not compared, since they may be partly set; only
    // the tail check inside Parse still applies.
    Parse(kind, text, &ok);
    EXPECT_FALSE(ok) << text;
  }
}

// The five fields of a line, parsed as load_crontab does.
bool Times(const char *line, cron_job &job, std::string *err = nullptr) {
  // Runs of spaces give no empty words, and the terminator is handled like a space so that the
  // last word is stored before the loop ends.
  std::vector<std::string> words;
  std::string w;
  for (const char *p = line;; p++) {
    if (*p == ' ' || *p == '\0') {
      if (!w.empty()) words.push_back(w);
      w.clear();
      if (*p == '\0') break;
    } else {
      w += *p;
    }
  }
  // This only records a failure and goes on, and the loop below reads words[0] to words[4], so
  // callers must pass five fields.
  EXPECT_EQ(words.size(), 5u) << line;
  char *fields[5];
  // The pointers lead into the strings of words, which must stay alive and unchanged until
  // cron_parse_times has returned.
  for (int i = 0; i < 5; i++) fields[i] = words[i].data();
  bool ok = false;
  FdCapture cap(2);
  RunApplet("crond", {}, [&](int, char **) {
    ok = cron_parse_times("alice", fields, job);
    return 0;
  });
  if (err) *err = cap.Text();
  return ok;
}

// The minutes of one UTC day on which job is due ("hh:mm" texts).
std::vector<std::string> DueMinutes(const cron_job &job, int year, int mon, int mday) {
  // All 1440 minutes are tried in rising order, so the result is sorted and can be compared with a
  // plain list. Jobs with wrapped hours therefore list the early hours first.
  std::vector<std::string> out;
  for (int h = 0; h < 24; h++)
    for (int m = 0; m < 60; m++)
      if (cron_job_due(job, TmAt(year, mon, mday, h, m))) {
        char buf[8];
        snprintf(buf, sizeof buf, "%02d:%02d", h, m);
        out.push_back(buf);
      }
  return out;
}

TEST(CrondMatch, EveryQuarterHour) {
  cron_job job;
  ASSERT_TRUE(Times("*/15 * * * *", job));
  std::vector<std::string> want;
  for (int h = 0; h < 24; h++)
    for (int m : {0, 15, 30, 45}) {
      char buf[8];
      snprintf(buf, sizeof buf, "%02d:%02d", h, m);
      want.push_back(buf);
    }
  EXPECT_EQ(DueMinutes(job, 2026, 3, 14), want);
}

TEST(CrondMatch, WeekdaysOnlyWhenDayOfMonthIsFull) {
  cron_job job;
  ASSERT_TRUE(Times("0 9 * * mon-fri", job));
  for (int d = 0; d < 7; d++) EXPECT_EQ(job.dow[d], d >= 1 && d <= 5) << d;
  // A full day of month is cleared when the day of week is restricted. The two fields are joined
  // by "or", so leaving the flags set would make the job due on every day.
  for (int d = 1; d < 32; d++) EXPECT_EQ(job.mday[d], 0) << "full day-of-month cleared";
  // 2026-03-02 is a Monday, 2026-03-07 a Saturday.
  for (int d = 2; d <= 6; d++) EXPECT_EQ(DueMinutes(job, 2026, 3, d), std::vector<std::string>{"09:00"}) << d;
  EXPECT_TRUE(DueMinutes(job, 2026, 3, 7).empty());
  EXPECT_TRUE(DueMinutes(job, 2026, 3, 8).empty());
}

TEST(CrondMatch, BothDayFieldsRestrictedMeansEither) {
  cron_job job;
  ASSERT_TRUE(Times("0 0 1 * 1", job));
  struct Day {
    int mon, mday;
    bool due;
  } days[] = {
      {3, 1, true},    // a Sunday, but the first
      {3, 2, true},    // a Monday
      {3, 3, false},   // neither
      {3, 9, true},    // a Monday
      {4, 1, true},    // a Wednesday, the first
      {4, 4, false},   // a Saturday
  };
  for (const auto &d : days)
    EXPECT_EQ(cron_job_due(job, TmAt(2026, d.mon, d.mday, 0, 0)), d.due) << d.mon << "-" << d.mday;
  // The "or" joins the two day fields only. This is a Monday, but minute 1 does not match the
  // minute field, so the job is not due.
  EXPECT_FALSE(cron_job_due(job, TmAt(2026, 3, 2, 0, 1)));
}

TEST(CrondMatch, DayOfMonthOnlyWhenDayOfWeekIsFull) {
  cron_job job;
  ASSERT_TRUE(Times("30 12 15 * *", job));
  // The mirror case: here the full day of week is cleared, so that the 15th alone decides.
  for (int d = 0; d < 7; d++) EXPECT_EQ(job.dow[d], 0);
  EXPECT_TRUE(cron_job_due(job, TmAt(2026, 5, 15, 12, 30)));
  EXPECT_FALSE(cron_job_due(job, TmAt(2026, 5, 16, 12, 30)));
}

TEST(CrondMatch, EveryFieldFullIsEveryMinute) {
  cron_job job;
  ASSERT_TRUE(Times("* * * * *", job));
  // With both day fields full neither may be cleared in favour of the other, or no day would
  // match; 24 * 60 minutes are expected.
  EXPECT_EQ(DueMinutes(job, 2026, 2, 28).size(), 1440u);
}

TEST(CrondMatch, MonthsByNameAndWrappedHours) {
  cron_job job;
  ASSERT_TRUE(Times("0 22-1 * dec-jan *", job));
  // "22-1" is taken within each calendar day, so one date has hours 0 and 1 as well as 22 and 23.
  // The month range wraps in the same way, from index 11 to 0.
  EXPECT_EQ(DueMinutes(job, 2026, 12, 31), (std::vector<std::string>{"00:00", "01:00", "22:00", "23:00"}));
  EXPECT_EQ(DueMinutes(job, 2027, 1, 10).size(), 4u);
  EXPECT_TRUE(DueMinutes(job, 2026, 11, 30).empty());
}

TEST(CrondMatch, AFieldThatFailsIsReportedOnce) {
  cron_job job;
  std::string err;
  EXPECT_FALSE(Times("61 * * * *", job, &err));
  EXPECT_EQ(err, "crond: user alice: parse error at 61\n");
  // A second job is used because the failed parse may have left flags in the first one.
  cron_job job2;
  // Month and day of week are both wrong, but parsing reports the first bad field only, so 99 is
  // not mentioned.
  EXPECT_FALSE(Times("0 0 * foo 99", job2, &err));
  EXPECT_EQ(err, "crond: user alice: parse error at foo\n");
}

}  // namespace
