// crond's five time fields: items, ranges with wrap-around, names and "/N"
// steps into flag bytes, the day rule, and the due-minute matching.
#include <strings.h>

#include <cctype>
#include <climits>

#include "applets/libbb/libbb.h"
#include "applets/miscutils/crond_int.h"
#include "liblog/log2.h"

namespace {

// A field's values lo..hi; the flag of value v is flags[v - base].
struct field_desc {
  int lo, hi, base, size;
  const char *const *names;  // 3-letter names of the values from lo, or null
};

constexpr const char *kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec", nullptr};
constexpr const char *kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat", nullptr};

// Day-of-week takes 0..7 in the text (7 is Sunday again); months count from 1.
constexpr field_desc kFields[] = {
    {0, 59, 0, 60, nullptr},   // minute
    {0, 23, 0, 24, nullptr},   // hour
    {1, 31, 0, 32, nullptr},   // day of month
    {1, 12, 1, 12, kMonths},   // month
    {0, 6, 0, 7, kDays},       // day of week
};

// Filling never needs more steps than a field has values; the bound only
// guards the loop.
constexpr int kMaxSteps = 1024;

// A number or a name at *s; -1 when neither is there. Numbers saturate so
// that a long one is out of range rather than wrapped.
int read_value(const char *&s, const field_desc &f) {
  if (isdigit((unsigned char)*s)) {
    long v = 0;
    for (; isdigit((unsigned char)*s); s++) v = v > INT_MAX / 10 ? INT_MAX : v * 10 + (*s - '0');
    return v > INT_MAX ? INT_MAX : (int)v;
  }
  if (f.names == nullptr) return -1;
  for (int i = 0; f.names[i]; i++)
    if (strncasecmp(s, f.names[i], 3) == 0 && !isalpha((unsigned char)s[3])) {
      s += 3;
      return f.lo + i;
    }
  return -1;
}

// Sets every skip-th value from a to b, wrapping from hi back to lo.
bool fill(uint8_t *flags, const field_desc &f, int a, int b, int skip) {
  int v = a, k = 0;
  for (int steps = 0; steps < kMaxSteps; steps++) {
    if (k == 0) flags[v - f.base] = 1;
    k = (k + 1) % skip;
    if (v == b) return true;
    v = v == f.hi ? f.lo : v + 1;
  }
  return false;
}

// One comma-separated item: "*" or value["-"value], then ["/"N].
bool parse_item(const char *&s, cron_field_kind kind, const field_desc &f, uint8_t *flags) {
  int a, b;
  if (*s == '*') {
    s++;
    a = f.lo;
    b = f.hi;
  } else {
    int hi = kind == CRON_DOW ? 7 : f.hi;
    a = read_value(s, f);
    if (a < f.lo || a > hi) return false;
    bool from_seven = kind == CRON_DOW && a == 7;
    if (from_seven) a = 0;  // 7 is Sunday too
    b = a;
    if (*s == '-') {
      s++;
      b = read_value(s, f);
      if (b < f.lo || b > hi) return false;
      if (kind == CRON_DOW && b == 7) b = a == 0 && !from_seven ? 6 : 0;  // an end of 7 closes the week
    }
  }
  int skip = 1;
  if (*s == '/') {
    s++;
    if (!isdigit((unsigned char)*s)) return false;
    skip = read_value(s, f);
    if (skip < 1) return false;
  }
  return fill(flags, f, a, b, skip);
}

}  // namespace

bool cron_parse_field(cron_field_kind kind, const char *text, uint8_t *flags) {
  const field_desc &f = kFields[kind];
  const char *s = text;
  for (;;) {
    if (!parse_item(s, kind, f, flags)) return false;
    if (*s == '\0') return true;
    if (*s++ != ',') return false;
  }
}

namespace {

template <size_t N>
bool all_set(const uint8_t (&flags)[N], size_t from) {
  for (size_t i = from; i < N; i++)
    if (!flags[i]) return false;
  return true;
}

template <size_t N>
void clear(uint8_t (&flags)[N]) {
  for (auto &b : flags) b = 0;
}

}  // namespace

bool cron_parse_times(const char *user, char *const fields[5], cron_job &job) {
  uint8_t *const targets[5] = {job.min, job.hrs, job.mday, job.mon, job.dow};
  for (int i = 0; i < 5; i++)
    if (!cron_parse_field(static_cast<cron_field_kind>(i), fields[i], targets[i])) {
      bb_error_msg("user %s: parse error at %s", user, fields[i]);
      return false;
    }
  // With one of the two day fields restricted, only that one decides.
  bool full_mday = all_set(job.mday, 1), full_dow = all_set(job.dow, 0);
  if (full_mday && !full_dow) clear(job.mday);
  if (full_dow && !full_mday) clear(job.dow);
  return true;
}

bool cron_job_due(const cron_job &job, const struct tm &tm) {
  return job.min[tm.tm_min] && job.hrs[tm.tm_hour] && job.mon[tm.tm_mon] &&
         (job.mday[tm.tm_mday] || job.dow[tm.tm_wday]);
}

void crond_flag_jobs(crond_state &st, time_t t1, time_t t2) {
  time_t first = t1 - ((t1 % 60) + 60) % 60;
  for (time_t t = first; t <= t2; t += 60) {
    if (t <= t1) continue;
    struct tm tm;
    if (localtime_r(&t, &tm) == nullptr) continue;
    for (cron_file &file : st.files) {
      if (file.deleted) continue;
      crond_log(LOG_LV_VERB, 735, "flag_starting_jobs", "file %s:", file.user.c_str());
      for (cron_job &job : file.jobs) {
        crond_log(LOG_LV_VERB, 739, "flag_starting_jobs", " line %s", job.command.c_str());
        if (!cron_job_due(job, tm)) continue;
        crond_log(LOG_LV_VERB, 745, "flag_starting_jobs", " job: %d %s", (int)job.pid, job.command.c_str());
        if (job.pid > 0) {
          crond_log(LOG_LV_DBG, 748, "flag_starting_jobs", "user %s: process already running: %s",
                    file.user.c_str(), job.command.c_str());
        } else {
          job.pid = -1;
          file.wants_starting = true;
        }
      }
    }
  }
}
