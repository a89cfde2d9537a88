// Strict number conversions: one template core per result type, the sign
// handled by the signed cores over their unsigned twins. The 32-bit cores
// keep the 32-bit rules on this 64-bit platform: a value that does not fit
// 32 bits is as invalid as one the system conversion refused.
#include <cctype>
#include <cerrno>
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

// The core of result type T: the signed ones over their unsigned twins.
template <class T> T convert(const char *s, int base, T lo, T hi, const bb_suffix_t *sfx) {
  if constexpr (std::is_signed_v<T>)
    return signed_core<T>(s, base, lo, hi, sfx);
  else
    return unsigned_core<T>(s, s, base, lo, hi, sfx);
}

template <class T> constexpr T kMin = std::numeric_limits<T>::min();
template <class T> constexpr T kMax = std::numeric_limits<T>::max();

}  // namespace

// The eight entries of result type T named bb_x<strto>... and bb_x<ato>...:
// the xato forms are base 10, forms without a range take T's full range,
// forms without _sfx no suffix table.
#define BB_NUM_ENTRIES(T, strto, ato)                                                                          \
  T bb_x##strto##_range_sfx(const char *s, int base, T lo, T hi, const bb_suffix_t *sfx) {                     \
    return convert<T>(s, base, lo, hi, sfx);                                                                   \
  }                                                                                                            \
  T bb_x##strto##_range(const char *s, int base, T lo, T hi) { return convert<T>(s, base, lo, hi, nullptr); }  \
  T bb_x##strto##_sfx(const char *s, int base, const bb_suffix_t *sfx) {                                       \
    return convert<T>(s, base, kMin<T>, kMax<T>, sfx);                                                         \
  }                                                                                                            \
  T bb_x##strto(const char *s, int base) { return convert<T>(s, base, kMin<T>, kMax<T>, nullptr); }            \
  T bb_x##ato##_range_sfx(const char *s, T lo, T hi, const bb_suffix_t *sfx) {                                 \
    return convert<T>(s, 10, lo, hi, sfx);                                                                     \
  }                                                                                                            \
  T bb_x##ato##_range(const char *s, T lo, T hi) { return convert<T>(s, 10, lo, hi, nullptr); }                \
  T bb_x##ato##_sfx(const char *s, const bb_suffix_t *sfx) { return convert<T>(s, 10, kMin<T>, kMax<T>, sfx); } \
  T bb_x##ato(const char *s) { return convert<T>(s, 10, kMin<T>, kMax<T>, nullptr); }

BB_NUM_ENTRIES(unsigned long long, strtoull, atoull)
BB_NUM_ENTRIES(long long, strtoll, atoll)
BB_NUM_ENTRIES(uint32_t, strtou, atou)
BB_NUM_ENTRIES(int32_t, strtoi, atoi)

int bb_xnum_nonneg_int(const char *s) { return (int)convert<uint32_t>(s, 10, 0, INT32_MAX, nullptr); }
uint16_t bb_xnum_u16(const char *s) { return (uint16_t)convert<uint32_t>(s, 10, 0, 65535, nullptr); }
