// Strict number conversions: one template core per result type, the sign
// handled by the signed cores over their unsigned twins. The 32-bit cores
// keep the 32-bit rules on this 64-bit platform: a value that does not fit
// 32 bits is as invalid as one the system conversion refused.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "applets/libbb/bb_num.h"
#include "applets/libbb/libbb.h"

namespace {

[[noreturn]] void invalid(const char *text) { bb_error_msg_and_die("invalid number '%s'", text); }

// U is the unsigned result type; text is the whole text for the messages.
template <class U>
U unsigned_core(const char *s, const char *text, int base, U lo, U hi, const bb_suffix_t *sfx) {
  if (*s == '+' || *s == '-' || isspace((unsigned char)*s)) invalid(text);
  int saved = errno;
  errno = 0;
  char *end;
  unsigned long long v = strtoull(s, &end, base);
  bool bad = errno != 0 || end == s || v > std::numeric_limits<U>::max();
  errno = saved;
  if (bad) invalid(text);
  bool matched = false;
  if (sfx) {
    for (; sfx->mult; sfx++)
      if (strcmp(end, sfx->suffix) == 0) {
        if (v != 0 && sfx->mult > std::numeric_limits<U>::max() / v) goto range;
        v *= sfx->mult;
        matched = true;
        break;
      }
  }
  if (!matched && *end != '\0') invalid(text);
  if (v < lo || v > hi) goto range;
  return (U)v;
range:
  bb_error_msg_and_die("number %s is not in %llu..%llu range", text, (unsigned long long)lo,
                       (unsigned long long)hi);
}

template <class S>
S signed_core(const char *s, int base, S lo, S hi, const bb_suffix_t *sfx) {
  using U = std::make_unsigned_t<S>;
  const char *p = s;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  U top = (U)std::numeric_limits<S>::max() + (neg ? 1u : 0u);
  U mag = unsigned_core<U>(p, s, base, 0, top, sfx);
  S v = neg ? (S)(U)(0u - mag) : (S)mag;
  if (v < lo || v > hi)
    bb_error_msg_and_die("number %s is not in %lld..%lld range", s, (long long)lo, (long long)hi);
  return v;
}

using ull = unsigned long long;
using ll = long long;
constexpr ull kUllMax = ULLONG_MAX;
constexpr ll kLlMin = LLONG_MIN, kLlMax = LLONG_MAX;

}  // namespace

// ---- unsigned 64-bit ----
ull bb_xstrtoull_range_sfx(const char *s, int base, ull lo, ull hi, const bb_suffix_t *sfx) {
  return unsigned_core<ull>(s, s, base, lo, hi, sfx);
}
ull bb_xstrtoull_range(const char *s, int base, ull lo, ull hi) { return bb_xstrtoull_range_sfx(s, base, lo, hi, nullptr); }
ull bb_xstrtoull_sfx(const char *s, int base, const bb_suffix_t *sfx) { return bb_xstrtoull_range_sfx(s, base, 0, kUllMax, sfx); }
ull bb_xstrtoull(const char *s, int base) { return bb_xstrtoull_range_sfx(s, base, 0, kUllMax, nullptr); }
ull bb_xatoull_range_sfx(const char *s, ull lo, ull hi, const bb_suffix_t *sfx) { return bb_xstrtoull_range_sfx(s, 10, lo, hi, sfx); }
ull bb_xatoull_range(const char *s, ull lo, ull hi) { return bb_xstrtoull_range_sfx(s, 10, lo, hi, nullptr); }
ull bb_xatoull_sfx(const char *s, const bb_suffix_t *sfx) { return bb_xstrtoull_range_sfx(s, 10, 0, kUllMax, sfx); }
ull bb_xatoull(const char *s) { return bb_xstrtoull_range_sfx(s, 10, 0, kUllMax, nullptr); }

// ---- signed 64-bit ----
ll bb_xstrtoll_range_sfx(const char *s, int base, ll lo, ll hi, const bb_suffix_t *sfx) {
  return signed_core<ll>(s, base, lo, hi, sfx);
}
ll bb_xstrtoll_range(const char *s, int base, ll lo, ll hi) { return bb_xstrtoll_range_sfx(s, base, lo, hi, nullptr); }
ll bb_xstrtoll_sfx(const char *s, int base, const bb_suffix_t *sfx) { return bb_xstrtoll_range_sfx(s, base, kLlMin, kLlMax, sfx); }
ll bb_xstrtoll(const char *s, int base) { return bb_xstrtoll_range_sfx(s, base, kLlMin, kLlMax, nullptr); }
ll bb_xatoll_range_sfx(const char *s, ll lo, ll hi, const bb_suffix_t *sfx) { return bb_xstrtoll_range_sfx(s, 10, lo, hi, sfx); }
ll bb_xatoll_range(const char *s, ll lo, ll hi) { return bb_xstrtoll_range_sfx(s, 10, lo, hi, nullptr); }
ll bb_xatoll_sfx(const char *s, const bb_suffix_t *sfx) { return bb_xstrtoll_range_sfx(s, 10, kLlMin, kLlMax, sfx); }
ll bb_xatoll(const char *s) { return bb_xstrtoll_range_sfx(s, 10, kLlMin, kLlMax, nullptr); }

// ---- unsigned 32-bit ----
uint32_t bb_xstrtou_range_sfx(const char *s, int base, uint32_t lo, uint32_t hi, const bb_suffix_t *sfx) {
  return unsigned_core<uint32_t>(s, s, base, lo, hi, sfx);
}
uint32_t bb_xstrtou_range(const char *s, int base, uint32_t lo, uint32_t hi) { return bb_xstrtou_range_sfx(s, base, lo, hi, nullptr); }
uint32_t bb_xstrtou_sfx(const char *s, int base, const bb_suffix_t *sfx) { return bb_xstrtou_range_sfx(s, base, 0, UINT32_MAX, sfx); }
uint32_t bb_xstrtou(const char *s, int base) { return bb_xstrtou_range_sfx(s, base, 0, UINT32_MAX, nullptr); }
uint32_t bb_xatou_range_sfx(const char *s, uint32_t lo, uint32_t hi, const bb_suffix_t *sfx) { return bb_xstrtou_range_sfx(s, 10, lo, hi, sfx); }
uint32_t bb_xatou_range(const char *s, uint32_t lo, uint32_t hi) { return bb_xstrtou_range_sfx(s, 10, lo, hi, nullptr); }
uint32_t bb_xatou_sfx(const char *s, const bb_suffix_t *sfx) { return bb_xstrtou_range_sfx(s, 10, 0, UINT32_MAX, sfx); }
uint32_t bb_xatou(const char *s) { return bb_xstrtou_range_sfx(s, 10, 0, UINT32_MAX, nullptr); }

// ---- signed 32-bit ----
int32_t bb_xstrtoi_range_sfx(const char *s, int base, int32_t lo, int32_t hi, const bb_suffix_t *sfx) {
  return signed_core<int32_t>(s, base, lo, hi, sfx);
}
int32_t bb_xstrtoi_range(const char *s, int base, int32_t lo, int32_t hi) { return bb_xstrtoi_range_sfx(s, base, lo, hi, nullptr); }
int32_t bb_xstrtoi_sfx(const char *s, int base, const bb_suffix_t *sfx) { return bb_xstrtoi_range_sfx(s, base, INT32_MIN, INT32_MAX, sfx); }
int32_t bb_xstrtoi(const char *s, int base) { return bb_xstrtoi_range_sfx(s, base, INT32_MIN, INT32_MAX, nullptr); }
int32_t bb_xatoi_range_sfx(const char *s, int32_t lo, int32_t hi, const bb_suffix_t *sfx) { return bb_xstrtoi_range_sfx(s, 10, lo, hi, sfx); }
int32_t bb_xatoi_range(const char *s, int32_t lo, int32_t hi) { return bb_xstrtoi_range_sfx(s, 10, lo, hi, nullptr); }
int32_t bb_xatoi_sfx(const char *s, const bb_suffix_t *sfx) { return bb_xstrtoi_range_sfx(s, 10, INT32_MIN, INT32_MAX, sfx); }
int32_t bb_xatoi(const char *s) { return bb_xstrtoi_range_sfx(s, 10, INT32_MIN, INT32_MAX, nullptr); }

int bb_xnum_nonneg_int(const char *s) { return (int)bb_xstrtou_range_sfx(s, 10, 0, INT32_MAX, nullptr); }
uint16_t bb_xnum_u16(const char *s) { return (uint16_t)bb_xstrtou_range_sfx(s, 10, 0, 65535, nullptr); }
