// Date and time texts in nine fixed layouts (layout 1 stamps log lines), their parsing back into times,
// relative date words, elapsed-time texts, the packed date code and the broken-down system time record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "libpal/os/posix/os_clock.h"

// Layouts of os_get_time_type2; fractions come from the nanoseconds.
enum : int {
  OS_TIME_SEC = 0,         // "%04d-%02d-%02d %02d:%02d:%02d"
  OS_TIME_MSEC = 1,        // "%04d-%02d-%02d %02d:%02d:%02d.%03d"
  OS_TIME_USEC = 2,        // "%04d-%02d-%02d %02d:%02d:%02d.%06d"
  OS_TIME_NSEC = 3,        // "%04d-%02d-%02d %02d:%02d:%02d.%09d"
  OS_TIME_CLOCK = 4,       // "%02d:%02d:%02d"
  OS_TIME_CLOCK_MSEC = 5,  // "%02d:%02d:%02d.%03d"
  OS_TIME_DIGITS = 6,      // "%04d%02d%02d%02d%02d%02d"
  OS_TIME_DIGITS_MSEC = 7, // "%04d%02d%02d%02d%02d%02d%03d"
  OS_TIME_DIGITS_USEC = 8, // "%04d%02d%02d%02d%02d%02d%06d"
};

// The broken-down time of the real-time clock in local time.
struct os_systemtime_t {
  uint16_t year;
  uint16_t month;  // 1-12
  uint16_t wday;   // 0 = Sunday
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t msec;
};

// The layout of type for tm and nsec. Returns out; NULL when the type is unknown (logged "invalid type=%d",
// out left as it was) or the text does not fit (out emptied).
char *os_get_time_type2(const struct tm *tm, uint32_t nsec, int type, char *out, size_t size);
// A time value in local time / in UTC; NULL (out emptied) when it cannot be converted.
char *os_get_timespec_type(const os_timespec_t *t, int type, char *out, size_t size);
char *os_get_timespec_type_utc(const os_timespec_t *t, int type, char *out, size_t size);
// The forms ending in _s use a per-thread buffer (64 bytes, 24 for os_time_fmt_s): use the text at once.
const char *os_get_timespec_type_s(const os_timespec_t *t, int type);
// The real-time clock now, in local time.
char *os_get_time_type(int type, char *out, size_t size);
const char *os_get_time_type_s(int type);
// Layout 0 of seconds since the epoch in local time; "0000-00-00 00:00:00" when it cannot be converted.
char *os_time_fmt(int64_t seconds, char *out, size_t size);
const char *os_time_fmt_s(int64_t seconds);

// Type 0: "%d-%d-%d %d:%d:%d"; type 6: exactly 14 digits YYYYMMDDhhmmss. Fills tm (year - 1900, month - 1,
// daylight saving unknown); 0, or -1 for a text that does not parse or another type.
int os_time_parse(const char *text, int type, struct tm *tm);
// The parsed time as seconds since the epoch, read as local time / as UTC; 0 when it does not parse.
int64_t os_time_parse_local(const char *text, int type);
int64_t os_time_parse_utc(const char *text, int type);
int64_t os_time_parse_str(const char *text);  // local, type 0

// "%04d-%02d-%02d" of the local date of now less the word's offset: "today", "last_week" (604800 s),
// "last_mon" (2592000 s), "last_year" (31536000 s); "0000-00-00" when it cannot be computed. An unknown
// word leaves out as it was and gives NULL.
char *os_get_date_rel(const char *word, char *out, size_t size);
// "%d.%06u": seconds and microseconds elapsed on the monotonic microsecond clock since start_us.
char *os_elapsed_fmt(uint64_t start_us, char *out, size_t size);
// Today's local date as (years since 1900) << 16 | (month 0-11) << 8 | day.
uint32_t os_date_code();
// The real-time clock in local time; 0, or -1 when it cannot be read.
int os_get_systemtime(os_systemtime_t *rec);
