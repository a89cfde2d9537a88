// Fixed-width integer parsers: the whole trimmed text must be the number.
// Signed decimal (int, 64-bit), unsigned decimal and hexadecimal of 8-64 bits.
#include <climits>
#include <cstring>
#include <limits>

#include "libpal/basic/pl_assert.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_num.h"
#include "libpal/string/str_tools.h"

namespace {

constexpr size_t kWorkSize = 4096;

// The caller's text, copied (a text too long for the buffer becomes empty,
// with the copy's own message) and trimmed.
struct Work {
  char text[kWorkSize];
  explicit Work(const char *src) {
    text[0] = 0;
    if (src != nullptr) {
      str_safecopy(text, sizeof text, src);
      str_trim(text);
    }
  }
};

void warn_null(const char *src) { PL_LOG(LOG_LV_WARN, "pal", "null str [%s]", src ? src : ""); }
void warn_illegal(const char *text) { PL_LOG(LOG_LV_WARN, "pal", "illegal char [%s]", text); }
void err_range(const char *what, const char *text) {
  PL_LOG(LOG_LV_ERR, "pal", "%s [%s]", what, text);
  pl_dump_stack();
}

// Optional sign, decimal digits, accumulated as a negative number so that the
// type's minimum is reachable; the maximum plus one is an overflow.
template <class T>
T parse_signed(const char *src) {
  Work w(src);
  if (w.text[0] == 0) {
    warn_null(src);
    return 0;
  }
  const char *p = w.text;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  if (!str_is_chr_class(p, STR_CLASS_DIGIT)) {
    warn_illegal(w.text);
    return 0;
  }
  constexpr T kMin = std::numeric_limits<T>::min();
  T acc = 0;
  for (; *p; p++) {
    T digit = static_cast<T>(*p - '0');
    if (acc < (kMin + digit) / 10) {  // acc * 10 - digit would pass the minimum
      err_range("overflow", w.text);
      return 0;
    }
    acc = static_cast<T>(acc * 10 - digit);
  }
  if (negative) return acc;
  if (acc == kMin) {
    err_range("overflow", w.text);
    return 0;
  }
  return static_cast<T>(-acc);
}

// Digits weighed from the least significant one: a non-zero digit whose
// weight alone passes the maximum is "overlimit", a sum that passes it is
// "overflow"; both give 0.
uint64_t parse_unsigned(const char *src, int bits, bool hex) {
  PL_ASSERT_TAG("pal", src != nullptr, "s!=NULL");
  Work w(src);
  if (!str_is_chr_class(w.text, hex ? STR_CLASS_XDIGIT : STR_CLASS_DIGIT)) {
    warn_illegal(w.text);
    return 0;
  }
  if (w.text[0] == 0) {
    warn_null(src);
    return 0;
  }
  const uint64_t max = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  const uint64_t radix = hex ? 16 : 10;
  str_tolower(w.text);
  uint64_t sum = 0, weight = 1;  // weight = radix^p while it stays within max
  bool weight_over = false;
  for (size_t i = strlen(w.text), p = 0; i-- > 0; p++) {
    char c = w.text[i];
    uint64_t digit = c <= '9' ? static_cast<uint64_t>(c - '0') : static_cast<uint64_t>(c - 'a' + 10);
    if (digit != 0) {
      bool over = weight_over || (hex ? p >= static_cast<size_t>(bits / 4) : digit > max / weight);
      if (over) {
        err_range("overlimit", w.text);
        return 0;
      }
      uint64_t add = digit * weight;
      if (add > max - sum) {
        err_range("overflow", w.text);
        return 0;
      }
      sum += add;
    }
    if (!weight_over) {
      if (weight > max / radix)
        weight_over = true;
      else
        weight *= radix;
    }
  }
  return sum;
}

}  // namespace

int str_atoi(const char *text) { return parse_signed<int32_t>(text); }
int64_t str_atoll(const char *text) { return parse_signed<int64_t>(text); }

uint64_t str_ato64u(const char *text) { return parse_unsigned(text, 64, false); }
uint32_t str_ato32u(const char *text) { return static_cast<uint32_t>(parse_unsigned(text, 32, false)); }
uint16_t str_ato16u(const char *text) { return static_cast<uint16_t>(parse_unsigned(text, 16, false)); }
uint8_t str_ato8u(const char *text) { return static_cast<uint8_t>(parse_unsigned(text, 8, false)); }

uint64_t str_ato64x(const char *text) { return parse_unsigned(text, 64, true); }
uint32_t str_ato32x(const char *text) { return static_cast<uint32_t>(parse_unsigned(text, 32, true)); }
uint16_t str_ato16x(const char *text) { return static_cast<uint16_t>(parse_unsigned(text, 16, true)); }
uint8_t str_ato8x(const char *text) { return static_cast<uint8_t>(parse_unsigned(text, 8, true)); }
