// The value2_t helpers: integer text in and out, widening reads of the number
// types and negation in place.
#include "libpal/value/value2.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "libpal/basic/pl_assert.h"

namespace {

// The text helpers pass dump as false and get the log line alone; the numeric reads and the
// negation pass true. The fixed -1 lets callers that return an integer code end with this call.
int unsupported(const value2_t *value, bool dump) {
  PL_LOG(LOG_LV_ERR, "pal", "unsupport type=%d\n", value->type);
  if (dump) pl_dump_stack();
  return -1;
}

// A whole decimal int with optional blanks around it and an optional sign.
bool parse_int(const char *text, int *out) {
  if (text == nullptr) return false;
  char *end = nullptr;
  errno = 0;
  // strtoll skips leading blanks and takes the sign itself, so only trailing blanks are left to
  // the loop below. errno is cleared first because a successful call does not reset it.
  long long n = strtoll(text, &end, 10);
  // end == text means no digits, as for an empty text. The int bounds are needed besides ERANGE
  // because long long is wider: 2147483648 parses without error, yet does not fit.
  if (end == text || errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') end++;
  // Anything left after the blanks refuses the whole text: "12 \n" gives 12, "12 x" fails.
  if (*end != 0) return false;
  *out = static_cast<int>(n);
  return true;
}

// Truncation toward zero without undefined conversions: out-of-range and NaN
// values give 0.
int64_t double_to_i64(double d) {
  // The test is written as a negated range so that NaN, which fails every comparison, also lands
  // on 0. The upper bound is exclusive because 2^63 is exact as a double but one above the largest
  // int64_t.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
  return static_cast<int64_t>(d);
}

uint64_t double_to_u64(double d) {
  // Values from 2^63 up to 2^64 must be converted here, since the signed path would turn them into
  // 0.
  if (d >= 0 && d < 18446744073709551616.0) return static_cast<uint64_t>(d);
  // For example -1.5 truncates to -1 and comes out as 2^64 - 1; NaN and values of 2^64 or more
  // come out as 0.
  return static_cast<uint64_t>(double_to_i64(d));  // negative: two's complement of the truncated value
}

}  // namespace

int value2_set_str(value2_t *value, const char *text) {
  PL_ASSERT_RET(value != NULL, -1);
  int n = 0;
  switch (value->type) {
    case VALUE_TYPE_INT:
    case VALUE_TYPE_INT_PTR:
      // Tested before parsing, so a missing target fails without the "invalid integer" message and
      // *value->v.pi is never reached with null.
      if (value->type == VALUE_TYPE_INT_PTR && value->v.pi == nullptr) return -1;
      if (!parse_int(text, &n)) {
        PL_LOG(LOG_LV_ERR, "pal", "invalid integer [%s]\n", text ? text : "");
        return -1;
      }
      if (value->type == VALUE_TYPE_INT)
        value->v.i = n;
      else
        *value->v.pi = n;
      return 0;
    default: return unsupported(value, false);
  }
}

int value2_get_str(const value2_t *value, char *buf, size_t size) {
  PL_ASSERT_RET(value != NULL, -1);
  PL_ASSERT_RET(buf != NULL, -1);
  int n = 0;
  switch (value->type) {
    case VALUE_TYPE_INT: n = value->v.i; break;
    case VALUE_TYPE_INT_PTR:
      if (value->v.pi == nullptr) return -1;
      n = *value->v.pi;
      break;
    default: return unsupported(value, false);
  }
  int len = snprintf(buf, size, "%d", n);
  // snprintf returns the length without the terminator, so len == size is already too long: "-12"
  // needs a size of 4. The cut text is emptied so that a caller cannot take its leading digits for
  // the number.
  if (len < 0 || (size_t)len >= size) {
    if (size > 0) buf[0] = 0;
    return -1;
  }
  return 0;
}

uint64_t value2_get_u64(const value2_t *value) {
  PL_ASSERT_RET(value != NULL, (uint64_t)-1);
  switch (value->type) {
    case VALUE_TYPE_S32: return static_cast<uint64_t>(static_cast<int64_t>(value->v.s32));
    case VALUE_TYPE_U32: return value->v.u32;
    case VALUE_TYPE_S64: return static_cast<uint64_t>(value->v.s64);
    case VALUE_TYPE_U64: return value->v.u64;
    case VALUE_TYPE_DOUBLE: return double_to_u64(value->v.d);
    default: unsupported(value, true); return (uint64_t)-1;
  }
}

int64_t value2_get_i64(const value2_t *value) {
  PL_ASSERT_RET(value != NULL, -1);
  switch (value->type) {
    case VALUE_TYPE_S32: return value->v.s32;
    case VALUE_TYPE_U32: return value->v.u32;
    case VALUE_TYPE_S64: return value->v.s64;
    case VALUE_TYPE_U64: return static_cast<int64_t>(value->v.u64);  // two's complement
    case VALUE_TYPE_DOUBLE: return double_to_i64(value->v.d);
    default: return unsupported(value, true);
  }
}

double value2_get_double(const value2_t *value) {
  PL_ASSERT_RET(value != NULL, -1.0);
  switch (value->type) {
    case VALUE_TYPE_S32: return value->v.s32;
    case VALUE_TYPE_U32: return value->v.u32;
    case VALUE_TYPE_S64: return static_cast<double>(value->v.s64);
    // A double holds 53 significant bits, so large 64-bit integers are rounded: 2^53 + 1 reads as
    // 2^53.
    case VALUE_TYPE_U64: return static_cast<double>(value->v.u64);
    case VALUE_TYPE_DOUBLE: return value->v.d;
    default: unsupported(value, true); return -1.0;
  }
}

int value2_minus(value2_t *value) {
  PL_ASSERT_RET(value != NULL, -1);
  int was_negative = 0;
  switch (value->type) {
    case VALUE_TYPE_S32:
      // The sign has to be taken before the next line overwrites the value.
      was_negative = value->v.s32 < 0;
      // Subtracting as unsigned avoids signed overflow, which is undefined: 0x80000000 comes back
      // as itself.
      value->v.s32 = static_cast<int32_t>(0u - static_cast<uint32_t>(value->v.s32));
      break;
    case VALUE_TYPE_S64:
      was_negative = value->v.s64 < 0;
      value->v.s64 = static_cast<int64_t>(0ull - static_cast<uint64_t>(value->v.s64));
      break;
    case VALUE_TYPE_DOUBLE:
      // The second test keeps -0.0 from counting as negative, although its sign bit is set.
      was_negative = std::signbit(value->v.d) && value->v.d != 0;
      value->v.d = -value->v.d;
      break;
    // Unsigned values have no earlier sign to report, so they return at once; 1 becomes
    // 4294967295.
    case VALUE_TYPE_U32: value->v.u32 = 0u - value->v.u32; return 0;
    case VALUE_TYPE_U64: value->v.u64 = 0ull - value->v.u64; return 0;
    default: return unsupported(value, true);
  }
  // -2 is a success that carries the old sign; only -1 means failure, so callers must not treat
  // every nonzero result as an error.
  return was_negative ? -2 : 0;
}
