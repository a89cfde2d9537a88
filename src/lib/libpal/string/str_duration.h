// Durations, transfer speeds and counts as short texts: "1 hour 2 minutes", "01:02:05.250", "1.5KB/S",
// "1.20 W". Written in the "C" locale, whatever locale the process has set.
#pragma once
#include <cstddef>
#include <cstdint>

// Each function returns out, or NULL (out emptied) when the whole text does not fit in size.

// Words: "%d day%s " and "%d hour%s " when non-zero, then "%0.3f second%s" when less than a minute is
// left, else "%d minute%s" (the seconds of the last minute are not written). Negative: an empty text.
char *str_sec_fmt(double seconds, char *out, size_t size);
// A clock: "D_HH:MM:SS.mmm" from one day on, "HH:MM:SS.mmm" from one hour on, else "MM:SS.mmm".
char *str_sec_fmt_clock(double seconds, char *out, size_t size);
// "%d year%s " (8760 hours), "%d month%s " (720), "%d day%s " (24) when non-zero, then "%d hour%s ".
char *str_hours_fmt(int hours, char *out, size_t size);
// Above 2^30 "%0.3fGB/S", above 2^20 "%0.2fMB/S", above 1024 "%0.1fKB/S", else "%0.0fB/S".
char *str_speed_fmt(double bytes_per_sec, char *out, size_t size);
// From 100000000 "%0.2f Y" (of count / 1e8), from 10000 "%0.2f W" (/ 1e4), from 1000 "%0.2f Q" (/ 1000),
// else "%d B".
char *str_count_fmt(int64_t count, char *out, size_t size);
