// The number-literal parser: source-code constant syntax (base prefixes,
// U/L suffixes, decimal and binary exponents) into a typed value.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_num.h"
#include "libpal/string/str_tools.h"

namespace {

// Turns the text of one numeric constant into a value whose type follows from its size and
// suffixes. The entry point copies and trims the text, then a Literal that lives for one call
// takes off a minus sign, settles the base and gathers digits into a token. The character after
// those digits picks the integer, decimal or binary-exponent path, and the sign is applied last,
// to the finished magnitude. A failed step clears a flag that the later steps check, and the parse
// ends as a U64 zero. The wrappers at the end convert the typed value to one fixed type, where a
// failure and a real 0 look alike.
constexpr size_t kWorkSize = 8192;
constexpr size_t kTokenSize = 1024;

// 99 is above every base used here, so loops that compare the digit value with the base stop at
// the closing NUL as well as at other characters.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

bool is_dec(char c) { return c >= '0' && c <= '9'; }

// Decimal floats are read in the C locale whatever the process's locale is.
double strtod_c(const char *s) {
  // Made once, on the first call, and kept for the life of the process. If it cannot be made,
  // strtod follows the process locale, whose decimal mark may not be a point.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  errno = 0;
  return c_locale ? strtod_l(s, nullptr, c_locale) : strtod(s, nullptr);
}

value2_t failed() {
  value2_t v{};
  v.type = VALUE_TYPE_U64;
  v.v.u64 = 0;
  return v;
}

value2_t make_double(double d) {
  value2_t v{};
  v.type = VALUE_TYPE_DOUBLE;
  v.v.d = d;
  return v;
}

// One parse over the trimmed text; messages go out only when report is set.
class Literal {
 public:
  Literal(const char *text, int report) : text_(text), report_(report) {}

  value2_t parse(int base) {
    const char *p = text_;
    // Detection still sees the minus sign, so "-0x10" is detected as base 10; body() then finds
    // the prefix behind the sign and switches to 16, which gives -16.
    if (base == 0) base = detect_base(p);
    bool negative = *p == '-';
    if (negative) p++;
    value2_t v = body(p, base);
    if (!ok_) return failed();
    if (negative && !negate(&v)) {
      fail("overflow [%s]");
      return failed();
    }
    return v;
  }

 private:
  const char *text_;
  int report_;
  bool ok_ = true;
  bool unsigned_suffix_ = false;
  // Not initialised: put() keeps the token NUL-terminated after each character, and the paths that
  // read it as a string first make sure that at least one digit was stored.
  char tok_[kTokenSize + 1];
  size_t ntok_ = 0;

  static int detect_base(const char *p) {
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return 16;
    if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) return 2;
    if (p[0] == '0') return 8;
    return 10;
  }

  // Only the first failure is logged, because ok_ is already false for a later one. fmt must hold
  // exactly one %s, as text_ is its only argument.
  void fail(const char *fmt) {
    if (ok_ && report_) {
      PL_LOG(LOG_LV_ERR, "pal", fmt, text_);
      pl_dump_stack();
    }
    ok_ = false;
  }

  bool put(char c) {
    if (ntok_ >= kTokenSize) {
      fail("[%s] number too long\n");
      return false;
    }
    tok_[ntok_++] = c;
    tok_[ntok_] = 0;
    return true;
  }

  // Gathers the characters whose digit value is below base; returns the count.
  size_t gather(const char *&p, int base) {
    // The loop also ends when the token is full, after put() has cleared ok_, so a caller has to
    // test ok_ before it trusts the count.
    size_t n = 0;
    while (digit_value(*p) < base && put(*p)) p++, n++;
    return n;
  }

  // An exponent: optional sign and at least one decimal digit.
  bool exponent(const char *&p, long *out) {
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    if (!is_dec(*p)) {
      fail("[%s] exponent digits\n");
      return false;
    }
    long e = 0;
    for (; is_dec(*p); p++)
      if (e < 100000) e = e * 10 + (*p - '0');  // far beyond any double's range
    *out = neg ? -e : e;
    return true;
  }

  value2_t body(const char *p, int base) {
    // A "0x" prefix always means hexadecimal; "0b" means binary except in base
    // 16, where b is a digit.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      base = 16;
      p += 2;
    } else if (base != 16 && p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
      base = 2;
      p += 2;
    }
    size_t ndigits = gather(p, base);
    if (!ok_) return failed();
    // In base 16, e is a digit and has already been gathered, which is why hexadecimal uses p for
    // its exponent. This test comes before the octal rule in integer(), so "010.5" is the decimal
    // 10.5 while "010" is 8.
    if (base == 10 && (*p == '.' || *p == 'e' || *p == 'E')) return decimal_float(p, ndigits);
    if ((base == 16 || base == 2) && (*p == '.' || *p == 'p' || *p == 'P')) return binary_float(p, base);
    return integer(p, base, ndigits);
  }

  value2_t decimal_float(const char *p, size_t ndigits) {
    if (*p == '.') {
      // The point goes into the token but not into the digit count, so "5." and ".5" pass and a
      // lone "." fails.
      put(*p++);
      ndigits += gather(p, 10);
    }
    if (ok_ && ndigits == 0) fail("[%s] invalid digit\n");
    if (ok_ && (*p == 'e' || *p == 'E')) {
      put(*p++);
      // exponent() checks the syntax and moves p past the exponent; the characters between e and
      // p, sign included, are then copied so that strtod reads the whole number.
      const char *e = p;
      long unused;
      if (exponent(p, &unused))
        while (e < p && put(*e)) e++;
    }
    if (!ok_) return failed();
    return make_double(strtod_c(tok_));
  }

  value2_t binary_float(const char *p, int base) {
    const int shift = base == 16 ? 4 : 1;
    uint64_t mantissa = 0;
    long extra = 0;  // bits dropped from a mantissa too long for 64 bits
    auto add = [&](int d) {
      if (mantissa >> (64 - shift) == 0)
        mantissa = (mantissa << shift) | static_cast<unsigned>(d);
      else
        extra += shift;
    };
    for (size_t i = 0; i < ntok_; i++) add(digit_value(tok_[i]));
    long frac_bits = 0;
    size_t ndigits = ntok_;
    if (*p == '.') {
      for (p++; digit_value(*p) < base; p++, ndigits++) {
        bool kept = mantissa >> (64 - shift) == 0;
        add(digit_value(*p));
        if (kept) frac_bits += shift;  // a dropped fraction digit changes no exponent
      }
    }
    if (ndigits == 0) {
      fail("[%s] invalid digit\n");
      return failed();
    }
    // The exponent is mandatory once a point was read: "0x1.8" fails, "0x1.8p0" is 1.5.
    if (*p != 'p' && *p != 'P') {
      fail("[%s] exponent\n");
      return failed();
    }
    p++;
    long e = 0;
    if (!exponent(p, &e)) return failed();
    // The fraction digits were shifted in as if they were whole ones, so their bits come off the
    // exponent. "0x1.8p1" gives mantissa 0x18 = 24 with 4 fraction bits: 24 * 2^(1-4) = 3.0.
    return make_double(std::ldexp(static_cast<double>(mantissa), static_cast<int>(e + extra - frac_bits)));
  }

  value2_t integer(const char *p, int base, size_t ndigits) {
    if (ndigits == 0) {
      fail("[%s] invalid digit\n");
      return failed();
    }
    const char *d = tok_;
    // "010" becomes 8 and "08" fails on the digit 8. For a plain "0" nothing is left after the
    // skip, the loop does not run and the value stays 0.
    if (base == 10 && tok_[0] == '0') {  // a leading zero makes it octal
      base = 8;
      d++;
    }
    uint64_t value = 0;
    for (; *d; d++) {
      int dv = digit_value(*d);
      if (dv >= base) {
        fail("[%s] invalid digit\n");
        return failed();
      }
      // Tested before multiplying, since the product would wrap unnoticed. For
      // 18446744073709551615 the last step compares 1844674407370955161 with (UINT64_MAX - 5) /
      // 10, the same number, and passes; a final 6 lowers the limit by one and fails.
      if (value > (UINT64_MAX - static_cast<uint64_t>(dv)) / static_cast<uint64_t>(base)) {
        fail("[%s] integer constant overflow");
        return failed();
      }
      value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(dv);
    }
    value2_t v{};
    if ((value >> 32) == 0) {
      // The smallest fitting type, signed first at each width: 2147483647 is S32, 2147483648 is
      // U32, 4294967296 is S64, and from 2^63 on it is U64.
      v.type = value <= INT32_MAX ? VALUE_TYPE_S32 : VALUE_TYPE_U32;
    } else {
      v.type = (value >> 63) == 0 ? VALUE_TYPE_S64 : VALUE_TYPE_U64;
    }
    v.v.u64 = value;
    suffixes(p, &v);
    if (!ok_) return failed();
    // The union member can be written only now, because the suffixes may have changed the type.
    store(&v, value);
    return v;
  }

  // U once, L up to twice, in any case and order.
  void suffixes(const char *p, value2_t *v) {
    int nu = 0, nl = 0;
    for (;; p++) {
      if (*p == 'u' || *p == 'U') {
        if (++nu > 1) return fail("[%s] invalid suffix\n");
        if (v->type == VALUE_TYPE_S32) v->type = VALUE_TYPE_U32;
        if (v->type == VALUE_TYPE_S64) v->type = VALUE_TYPE_U64;
      } else if (*p == 'l' || *p == 'L') {
        if (++nl > 2) return fail("[%s] invalid suffix\n");
        // A single L leaves the type alone; the second one widens to 64 bits. Order does not
        // matter: 5ULL goes S32, U32, U64 and 5LLU goes S32, S64, U64.
        if (nl == 2 && v->type == VALUE_TYPE_S32) v->type = VALUE_TYPE_S64;
        if (nl == 2 && v->type == VALUE_TYPE_U32) v->type = VALUE_TYPE_U64;
      } else {
        break;
      }
    }
    unsigned_suffix_ = nu > 0;
  }

  static void store(value2_t *v, uint64_t value) {
    switch (v->type) {
      case VALUE_TYPE_S32: v->v.s32 = static_cast<int32_t>(value); break;
      case VALUE_TYPE_U32: v->v.u32 = static_cast<uint32_t>(value); break;
      case VALUE_TYPE_S64: v->v.s64 = static_cast<int64_t>(value); break;
      default: v->v.u64 = value; break;
    }
  }

  // The minus sign: signed and double values change sign; without a U suffix
  // an unsigned magnitude is widened to signed 64 bits first, so "-3000000000"
  // is the negative number; with U the negation is modulo 2^32 or 2^64.
  bool negate(value2_t *v) {
    switch (v->type) {
      case VALUE_TYPE_DOUBLE: v->v.d = -v->v.d; return true;
      // Cannot overflow: S32 and S64 magnitudes were chosen to be at most the type's maximum.
      case VALUE_TYPE_S32: v->v.s32 = -v->v.s32; return true;
      case VALUE_TYPE_S64: v->v.s64 = -v->v.s64; return true;
      case VALUE_TYPE_U32:
        if (unsigned_suffix_) {
          // "-1U" becomes 4294967295.
          v->v.u32 = 0u - v->v.u32;
        } else {
          v->type = VALUE_TYPE_S64;
          v->v.s64 = -static_cast<int64_t>(v->v.u32);
        }
        return true;
      case VALUE_TYPE_U64:
        if (unsigned_suffix_) {
          v->v.u64 = 0u - v->v.u64;
          return true;
        }
        // 2^63 is the one magnitude of this type with a signed negative, and it is set directly
        // because 2^63 itself does not fit in int64_t. "-9223372036854775809" therefore fails.
        if (v->v.u64 != (uint64_t{1} << 63)) return false;  // below the signed 64-bit minimum
        v->type = VALUE_TYPE_S64;
        v->v.s64 = INT64_MIN;
        return true;
      default: return false;
    }
  }
};

}  // namespace

value2_t str_parse_all_number_s(const char *text, int base, int report) {
  if (text == nullptr) return failed();
  if (base != 0 && base != 2 && base != 8 && base != 10 && base != 16) {
    if (report) PL_LOG(LOG_LV_ERR, "pal", "base=%d invalid\n", base);
    return failed();
  }
  char work[kWorkSize];
  work[0] = 0;
  str_safecopy(work, sizeof work, text);
  str_trim(work);
  // NULL, empty and blank texts fail without a message from this function, even when report is
  // set.
  if (work[0] == 0) return failed();
  return Literal(work, report).parse(base);
}

namespace {

// Reads a parsed value as the wanted type; a value it cannot hold gives 0.
uint64_t as_u64(const value2_t &v) {
  switch (v.type) {
    case VALUE_TYPE_S32: return v.v.s32 < 0 ? 0 : static_cast<uint64_t>(v.v.s32);
    case VALUE_TYPE_U32: return v.v.u32;
    case VALUE_TYPE_S64: return v.v.s64 < 0 ? 0 : static_cast<uint64_t>(v.v.s64);
    case VALUE_TYPE_U64: return v.v.u64;
    // The fraction is cut off, so 2.9 gives 2. The range is tested first because converting an
    // out-of-range double is undefined; NaN fails both comparisons and gives 0. The limit is 2^64,
    // which a double holds exactly, unlike UINT64_MAX.
    case VALUE_TYPE_DOUBLE: return v.v.d >= 0 && v.v.d < 18446744073709551616.0 ? static_cast<uint64_t>(v.v.d) : 0;
    default: return 0;
  }
}

int64_t as_i64(const value2_t &v) {
  switch (v.type) {
    case VALUE_TYPE_S32: return v.v.s32;
    case VALUE_TYPE_U32: return v.v.u32;
    case VALUE_TYPE_S64: return v.v.s64;
    case VALUE_TYPE_U64: return v.v.u64 > INT64_MAX ? 0 : static_cast<int64_t>(v.v.u64);
    case VALUE_TYPE_DOUBLE:
      // The lower bound is included, as -2^63 is a valid int64_t; the upper bound 2^63 is not.
      return v.v.d >= -9223372036854775808.0 && v.v.d < 9223372036854775808.0 ? static_cast<int64_t>(v.v.d) : 0;
    default: return 0;
  }
}

double as_double(const value2_t &v) {
  switch (v.type) {
    case VALUE_TYPE_S32: return v.v.s32;
    case VALUE_TYPE_U32: return v.v.u32;
    case VALUE_TYPE_S64: return static_cast<double>(v.v.s64);
    // Magnitudes above 2^53 may be rounded to the nearest double.
    case VALUE_TYPE_U64: return static_cast<double>(v.v.u64);
    case VALUE_TYPE_DOUBLE: return v.v.d;
    default: return 0;
  }
}

}  // namespace

// Base 10 still honours prefixes and the octal rule: "0x1F" gives 31 and "010" gives 8.
uint64_t str_parse_number_u64(const char *text) { return as_u64(str_parse_all_number_s(text, 10, 0)); }
int64_t str_parse_number_i64(const char *text) { return as_i64(str_parse_all_number_s(text, 10, 0)); }
double str_parse_number_double(const char *text) { return as_double(str_parse_all_number_s(text, 10, 0)); }
uint64_t str_parse_hex_u64(const char *text) { return as_u64(str_parse_all_number_s(text, 16, 0)); }
