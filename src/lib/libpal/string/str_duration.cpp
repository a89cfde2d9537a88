// Duration texts in words and as a clock, hour counts in years, months and
// days, and the speed and count texts of progress lines.
#include "libpal/string/str_duration.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "libpal/string/str_bound.h"
#include "libpal/string/str_size_locale.h"

namespace {

// Durations beyond this many seconds (about 292 billion years) are written as this many.
constexpr double kSecMax = 9.2e18;

// Zero stays singular along with one, so str_hours_fmt gives "0 hour " for 0.
const char *plural(long long n) { return n >= 2 ? "s" : ""; }

// Pieces written one after the other; the first that does not fit fails the whole text.
class Pieces {
 public:
  // A NULL out or a zero size leaves ok_ false from the start: add() then does nothing and done()
  // returns NULL without touching out. Emptying out matters because add() appends to the text
  // already there.
  Pieces(char *out, size_t size) : out_(out), size_(size), ok_(out != nullptr && size > 0) {
    if (ok_) out_[0] = 0;
  }
  __attribute__((format(printf, 2, 3))) void add(const char *fmt, ...) {
    if (!ok_) return;
    va_list ap;
    va_start(ap, fmt);
    // Once false, ok_ stays false, so no later, shorter piece can follow a missing one.
    ok_ = strcat_vprintf(out_, size_, fmt, ap, 1) >= 0;
    va_end(ap);
  }
  char *done() {
    if (ok_) return out_;
    if (out_ != nullptr && size_ > 0) out_[0] = 0;
    return nullptr;
  }

 private:
  char *out_;
  size_t size_;
  bool ok_;
  StrCLocaleScope c_locale_;
};

}  // namespace

char *str_sec_fmt(double seconds, char *out, size_t size) {
  Pieces p(out, size);
  // Written as a negated comparison so that NaN is turned away along with negative values; with a
  // usable buffer both give an empty text, not NULL.
  if (!(seconds >= 0)) return p.done();
  // The cap must come before the cast: converting a double beyond the range of long long is
  // undefined.
  if (seconds > kSecMax) seconds = kSecMax;
  auto whole = static_cast<long long>(seconds);
  double frac = seconds - static_cast<double>(whole);
  long long days = whole / 86400, rest = whole % 86400;
  long long hours = rest / 3600;
  rest %= 3600;
  if (days > 0) p.add("%lld day%s ", days, plural(days));
  if (hours > 0) p.add("%lld hour%s ", hours, plural(hours));
  // 3725.5 leaves rest = 125 after 1 hour, giving "1 hour 2 minutes"; 45.25 gives "45.250
  // seconds".
  if (rest < 60) {
    double s = static_cast<double>(rest) + frac;
    p.add("%0.3f second%s", s, s > 1.0 ? "s" : "");
  } else {
    p.add("%lld minute%s", rest / 60, plural(rest / 60));
  }
  return p.done();
}

char *str_sec_fmt_clock(double seconds, char *out, size_t size) {
  Pieces p(out, size);
  if (!(seconds >= 0)) return p.done();
  if (seconds > kSecMax) seconds = kSecMax;
  auto whole = static_cast<long long>(seconds);
  char text[64];
  {
    StrCLocaleScope c_locale;
    snprintf(text, sizeof text, "%.3f", seconds);
  }
  const char *dot = strchr(text, '.');
  char frac[5] = "";
  // For 3725.25 the text is "3725.250" and the four characters from the dot are ".250", giving
  // "01:02:05.250".
  if (dot != nullptr) memcpy(frac, dot, 4), frac[4] = 0;
  int h = static_cast<int>(whole % 86400 / 3600), m = static_cast<int>(whole % 3600 / 60);
  int s = static_cast<int>(whole % 60);
  if (whole >= 86400)
    p.add("%lld_%02d:%02d:%02d%s", whole / 86400, h, m, s, frac);
  else if (whole >= 3600)
    p.add("%02d:%02d:%02d%s", h, m, s, frac);
  else
    p.add("%02d:%02d%s", m, s, frac);
  return p.done();
}

char *str_hours_fmt(int hours, char *out, size_t size) {
  Pieces p(out, size);
  if (hours < 0) return p.done();
  int years = hours / 8760, rest = hours % 8760;
  // With years of 365 days and months of 30, up to 12 months can remain: 8759 hours become 12
  // months, 4 days and 23 hours.
  int months = rest / 720;
  rest %= 720;
  int days = rest / 24;
  rest %= 24;
  if (years) p.add("%d year%s ", years, plural(years));
  if (months) p.add("%d month%s ", months, plural(months));
  if (days) p.add("%d day%s ", days, plural(days));
  p.add("%d hour%s ", rest, plural(rest));
  return p.done();
}

char *str_speed_fmt(double bytes_per_sec, char *out, size_t size) {
  Pieces p(out, size);
  const double v = bytes_per_sec;
  // The limits are exclusive: exactly 1024 gives "1024B/S", while 1536 gives "1.5KB/S".
  if (v > 1073741824.0)
    p.add("%0.3fGB/S", v / 1073741824.0);
  else if (v > 1048576.0)
    p.add("%0.2fMB/S", v / 1048576.0);
  else if (v > 1024.0)
    p.add("%0.1fKB/S", v / 1024.0);
  else
    p.add("%0.0fB/S", v);
  return p.done();
}

char *str_count_fmt(int64_t count, char *out, size_t size) {
  Pieces p(out, size);
  const auto c = static_cast<double>(count);
  // The limits are inclusive here; 12000 gives "1.20 W". A negative count falls through to the
  // last form.
  if (count >= 100000000)
    p.add("%0.2f Y", c / 1e8);
  else if (count >= 10000)
    p.add("%0.2f W", c / 1e4);
  else if (count >= 1000)
    p.add("%0.2f Q", c / 1000);
  else
    p.add("%lld B", static_cast<long long>(count));
  return p.done();
}
