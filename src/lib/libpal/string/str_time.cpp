// Date and time texts: the nine layouts over broken-down times, local and
// UTC conversion of time values, parsing, relative dates and clock records.
#include "libpal/string/str_time.h"

#include <cstdio>
#include <cstring>

#include "liblog/log2.h"
#include "libpal/os/posix/pl_clock.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_tools_ascii.h"

namespace {

// Converts between time values, broken-down times and texts. The formatting calls for a time value
// or the current time pass through one conversion step, local or UTC, and end in a single function
// that holds the layouts. Parsing runs the other way: text to fields, then fields to seconds
// through mktime or timegm. The functions with an _s name return a per-thread buffer that the next
// call of the same function on that thread overwrites. The rest reads the clock for relative
// dates, elapsed time and compact date records.
constexpr char kZeroTime[] = "0000-00-00 00:00:00";

// true when the strict format fitted.
bool fits(int n, size_t size) { return n >= 0 && static_cast<size_t>(n) < size; }

// Shared by the local and UTC forms. A NULL time or a failed conversion empties out and gives
// NULL, so the caller never reads stale text.
char *timespec_type(const os_timespec_t *t, int type, char *out, size_t size, bool utc) {
  if (out == nullptr || size == 0) return nullptr;
  struct tm tm;
  time_t sec = t ? static_cast<time_t>(t->sec) : 0;
  if (t == nullptr || (utc ? gmtime_r(&sec, &tm) : localtime_r(&sec, &tm)) == nullptr) {
    out[0] = 0;
    return nullptr;
  }
  return os_get_time_type2(&tm, t->nsec, type, out, size);
}

// The 14-digit form YYYYMMDDhhmmss; false unless the text is exactly 14 digits.
bool parse_digits(const char *text, struct tm *tm) {
  // A NUL is not a digit, so a shorter text ends the loop at its end and text[14] is read only
  // when 14 characters stand before it.
  for (int i = 0; i < 14; i++)
    if (!qx_ascii::is_digit(static_cast<unsigned char>(text[i]))) return false;
  if (text[14] != 0) return false;
  auto num = [text](int at, int n) {
    int v = 0;
    for (int i = 0; i < n; i++) v = v * 10 + (text[at + i] - '0');
    return v;
  };
  // struct tm counts years from 1900 and months from 0: "20240229123005" gives tm_year 124, tm_mon
  // 1, tm_mday 29 and the clock 12:30:05.
  tm->tm_year = num(0, 4) - 1900;
  tm->tm_mon = num(4, 2) - 1;
  tm->tm_mday = num(6, 2);
  tm->tm_hour = num(8, 2);
  tm->tm_min = num(10, 2);
  tm->tm_sec = num(12, 2);
  return true;
}

}  // namespace

char *os_get_time_type2(const struct tm *tm, uint32_t nsec, int type, char *out, size_t size) {
  if (tm == nullptr || out == nullptr || size == 0) return nullptr;
  // Keeps the fraction within its 3, 6 or 9 digits.
  if (nsec > 999999999u) nsec = 999999999u;
  const int y = tm->tm_year + 1900, mo = tm->tm_mon + 1, d = tm->tm_mday;
  const int h = tm->tm_hour, mi = tm->tm_min, s = tm->tm_sec;
  // Cut, not rounded, so 999999999 ns shows as .999 and never has to carry into the seconds.
  const int ms = static_cast<int>(nsec / 1000000), us = static_cast<int>(nsec / 1000), ns = static_cast<int>(nsec);
  int n;
  switch (type) {
    case OS_TIME_SEC: n = str_sprintf_s(out, size, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s); break;
    case OS_TIME_MSEC:
      n = str_sprintf_s(out, size, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
      break;
    case OS_TIME_USEC:
      n = str_sprintf_s(out, size, "%04d-%02d-%02d %02d:%02d:%02d.%06d", y, mo, d, h, mi, s, us);
      break;
    case OS_TIME_NSEC:
      n = str_sprintf_s(out, size, "%04d-%02d-%02d %02d:%02d:%02d.%09d", y, mo, d, h, mi, s, ns);
      break;
    case OS_TIME_CLOCK: n = str_sprintf_s(out, size, "%02d:%02d:%02d", h, mi, s); break;
    case OS_TIME_CLOCK_MSEC: n = str_sprintf_s(out, size, "%02d:%02d:%02d.%03d", h, mi, s, ms); break;
    case OS_TIME_DIGITS: n = str_sprintf_s(out, size, "%04d%02d%02d%02d%02d%02d", y, mo, d, h, mi, s); break;
    case OS_TIME_DIGITS_MSEC:
      n = str_sprintf_s(out, size, "%04d%02d%02d%02d%02d%02d%03d", y, mo, d, h, mi, s, ms);
      break;
    case OS_TIME_DIGITS_USEC:
      n = str_sprintf_s(out, size, "%04d%02d%02d%02d%02d%02d%06d", y, mo, d, h, mi, s, us);
      break;
    default:
      PL_LOG(LOG_LV_ERR, "pal", "invalid type=%d\n", type);
      return nullptr;
  }
  return fits(n, size) ? out : nullptr;
}

char *os_get_timespec_type(const os_timespec_t *t, int type, char *out, size_t size) {
  return timespec_type(t, type, out, size, false);
}

char *os_get_timespec_type_utc(const os_timespec_t *t, int type, char *out, size_t size) {
  return timespec_type(t, type, out, size, true);
}

const char *os_get_timespec_type_s(const os_timespec_t *t, int type) {
  static thread_local char buf[64];
  // Emptied first because an unknown type returns without writing; the caller then gets "" and not
  // the previous text.
  buf[0] = 0;
  os_get_timespec_type(t, type, buf, sizeof buf);
  return buf;
}

char *os_get_time_type(int type, char *out, size_t size) {
  os_timespec_t now;
  if (os_time_get(&now) != 0) {
    if (out != nullptr && size > 0) out[0] = 0;
    return nullptr;
  }
  return os_get_timespec_type(&now, type, out, size);
}

const char *os_get_time_type_s(int type) {
  static thread_local char buf[64];
  buf[0] = 0;
  os_get_time_type(type, buf, sizeof buf);
  return buf;
}

char *os_time_fmt(int64_t seconds, char *out, size_t size) {
  if (out == nullptr || size == 0) return nullptr;
  os_timespec_t t{seconds, 0};
  if (os_get_timespec_type(&t, OS_TIME_SEC, out, size) != nullptr) return out;
  // Reached when the time cannot be converted or its text does not fit. The zero time takes 20
  // bytes with its NUL; a smaller buffer gives NULL.
  return str_safecopy(out, size, kZeroTime) == 0 ? out : nullptr;
}

const char *os_time_fmt_s(int64_t seconds) {
  static thread_local char buf[24];
  if (os_time_fmt(seconds, buf, sizeof buf) == nullptr) buf[0] = 0;
  return buf;
}

// Accepts the OS_TIME_SEC and OS_TIME_DIGITS layouts only. The fields are not range-checked, and
// the weekday and day of the year stay 0. *tm is written only on success.
int os_time_parse(const char *text, int type, struct tm *tm) {
  if (text == nullptr || tm == nullptr) return -1;
  struct tm t;
  memset(&t, 0, sizeof t);
  if (type == OS_TIME_SEC) {
    int y, mo, d, h, mi, s;
    if (sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return -1;
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
  } else if (type == OS_TIME_DIGITS) {
    if (!parse_digits(text, &t)) return -1;
  } else {
    return -1;
  }
  // Lets mktime work out whether daylight saving time applies.
  t.tm_isdst = -1;
  *tm = t;
  return 0;
}

int64_t os_time_parse_local(const char *text, int type) {
  struct tm tm;
  if (os_time_parse(text, type, &tm) != 0) return 0;
  // mktime carries excess fields over: "2024-02-30 00:00:00" becomes 1 March. A result of 0 can
  // mean a text that did not parse or the epoch itself; os_time_parse tells them apart.
  return static_cast<int64_t>(mktime(&tm));
}

int64_t os_time_parse_utc(const char *text, int type) {
  struct tm tm;
  if (os_time_parse(text, type, &tm) != 0) return 0;
  return static_cast<int64_t>(timegm(&tm));
}

int64_t os_time_parse_str(const char *text) { return os_time_parse_local(text, OS_TIME_SEC); }

char *os_get_date_rel(const char *word, char *out, size_t size) {
  static const struct {
    const char *word;
    // Fixed spans in seconds of 7, 30 and 365 days, not calendar steps: at noon on 31 March,
    // last_mon gives 1 March.
    int64_t offset;
  } kWords[] = {{"today", 0}, {"last_week", 604800}, {"last_mon", 2592000}, {"last_year", 31536000}};
  if (word == nullptr || out == nullptr || size == 0) return nullptr;
  for (const auto &w : kWords) {
    if (strcmp(word, w.word) != 0) continue;
    time_t t = time(nullptr) - static_cast<time_t>(w.offset);
    struct tm tm;
    // A failed conversion still counts as success for the caller, with a date of zeros.
    int n = localtime_r(&t, &tm) == nullptr
                ? str_sprintf_s(out, size, "0000-00-00")
                : str_sprintf_s(out, size, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return fits(n, size) ? out : nullptr;
  }
  return nullptr;
}

char *os_elapsed_fmt(uint64_t start_us, char *out, size_t size) {
  if (out == nullptr || size == 0) return nullptr;
  uint64_t now = os_mclock_us();
  // start_us must come from the same clock, os_mclock_us. A start later than now gives 0 where the
  // unsigned difference would wrap. A difference of 1234567 prints as "1.234567".
  uint64_t d = now > start_us ? now - start_us : 0;
  int n = str_sprintf_s(out, size, "%llu.%06u", static_cast<unsigned long long>(d / 1000000),
                        static_cast<unsigned>(d % 1000000));
  return fits(n, size) ? out : nullptr;
}

uint32_t os_date_code() {
  time_t t = time(nullptr);
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) return 0;
  // Year since 1900, month from 0 and day, one above the other: 2024-03-15 gives 124, 2 and 15, or
  // 0x7C020F. Codes from 1900 on compare in date order, and 0 is free to mean failure because a
  // day is at least 1.
  return static_cast<uint32_t>(tm.tm_year) << 16 | static_cast<uint32_t>(tm.tm_mon) << 8 |
         static_cast<uint32_t>(tm.tm_mday);
}

int os_get_systemtime(os_systemtime_t *rec) {
  if (rec == nullptr) return -1;
  os_timespec_t now;
  if (os_time_get(&now) != 0) return -1;
  time_t sec = static_cast<time_t>(now.sec);
  struct tm tm;
  if (localtime_r(&sec, &tm) == nullptr) return -1;
  // The record is filled only after both the clock and the conversion succeeded, so a failure
  // leaves it untouched. One clock reading supplies all fields, which keeps msec in step with
  // second.
  rec->year = static_cast<uint16_t>(tm.tm_year + 1900);
  rec->month = static_cast<uint16_t>(tm.tm_mon + 1);
  // Counts from 0 for Sunday, as struct tm does, while month was moved to start at 1.
  rec->wday = static_cast<uint16_t>(tm.tm_wday);
  rec->day = static_cast<uint16_t>(tm.tm_mday);
  rec->hour = static_cast<uint16_t>(tm.tm_hour);
  rec->minute = static_cast<uint16_t>(tm.tm_min);
  rec->second = static_cast<uint16_t>(tm.tm_sec);
  rec->msec = static_cast<uint16_t>(now.nsec / 1000000);
  return 0;
}
