// sort's key values: each key reduced once per line to a pair of integers
// (numbers, months, the first bytes of a text) that order as the key does.
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "applets/coreutils/sort_int.h"

sort_kind_t sort_kind_of(uint32_t flags, bool c_collate) {
  switch (flags & SORT_KIND_BITS) {
    case 0: return c_collate ? SK_TEXT : SK_COLL;
    case SORT_N: return SK_NUM;
    case SORT_G:
    case SORT_H:
    case SORT_G | SORT_H: return SK_GEN;  // with h the unit scale applies
    case SORT_MON: return SK_MONTH;
    default: return SK_BAD;
  }
}

// ---- numbers ----

namespace {

// Plain decimals ("-12", "3.25") are read here; anything else (exponents,
// hexadecimal, inf, nan, long digit strings, another decimal point) goes to
// the system library. For at most 2^53 as mantissa and 22 fraction digits
// both operands are exact, so one IEEE division gives the correctly rounded
// value, which is what strtod returns.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether the locale's decimal point is "." (read once per run).
bool g_dot_point = true;

// true with *v and *end when the fast reading applies; end counts from s.
bool plain_decimal(std::string_view s, double *v, size_t *end) {
  size_t i = 0, n = s.size();
  while (i < n && sort_is_blank((unsigned char)s[i])) i++;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  uint64_t mant = 0;
  int digits = 0, frac = 0;
  size_t d0 = i;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; i++, digits++) mant = mant * 10 + (uint64_t)(s[i] - '0');
  if (i < n && (s[i] == 'x' || s[i] == 'X') && i == d0 + 1 && s[d0] == '0') return false;
  if (i < n && s[i] == '.') {
    for (i++; i < n && s[i] >= '0' && s[i] <= '9'; i++, digits++, frac++) mant = mant * 10 + (uint64_t)(s[i] - '0');
  }
  if (digits == 0 || digits > 18 || frac > 22 || mant > (1ull << 53)) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) return false;
  if (!g_dot_point) return false;
  double d = (double)mant;
  if (frac) d /= kPow10[frac];
  *v = neg ? -d : d;
  *end = i;
  return true;
}

// The key as a C string for the system library; short keys stay on the stack.
template <class F> auto with_cstring(std::string_view s, F &&f) {
  char small[128];
  if (s.size() < sizeof small) {
    memcpy(small, s.data(), s.size());
    small[s.size()] = '\0';
    return f(small);
  }
  std::string big(s);
  return f(big.c_str());
}

}  // namespace

void sort_value_setup() {
  const lconv *lc = localeconv();
  g_dot_point = lc && lc->decimal_point && strcmp(lc->decimal_point, ".") == 0;
}

double sort_atof(std::string_view s) {
  double v;
  size_t end;
  if (plain_decimal(s, &v, &end)) return v;
  return with_cstring(s, [](const char *z) { return atof(z); });
}

double sort_strtod(std::string_view s, size_t *used) {
  double v;
  size_t end;
  if (plain_decimal(s, &v, &end)) {
    *used = end;
    return v;
  }
  return with_cstring(s, [used](const char *z) {
    char *e;
    double d = strtod(z, &e);
    *used = (size_t)(e - z);
    return d;
  });
}

// Order-preserving image of a double as an unsigned integer: equal values
// (0 and -0 too) give equal images. NaN gets 0, below every number, so that
// the order stays consistent for any sort.
static uint64_t double_order(double d) {
  if (std::isnan(d)) return 0;
  if (d == 0) d = 0.0;
  uint64_t b = std::bit_cast<uint64_t>(d);
  return (b >> 63) ? ~b : b | (1ull << 63);
}

// -h: the unit letter after the number; -1 for none.
static int human_scale(char c) {
  switch (c) {
    case 'k': case 'K': return 0;
    case 'M': return 1;
    case 'G': return 2;
    case 'T': return 3;
    case 'P': return 4;
    case 'E': return 5;
    case 'Z': return 6;
    case 'Y': return 7;
    default: return -1;
  }
}

// -M: the month after leading blanks, read with the "%b" conversion.
static int month_of(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && sort_is_blank((unsigned char)s[i])) i++;
  s.remove_prefix(i);
  if (s.empty()) return 0;
  return with_cstring(s, [](const char *z) {
    struct tm tm{};
    return strptime(z, "%b", &tm) ? tm.tm_mon + 1 : 0;
  });
}

// The first eight bytes, big-endian, zero-padded: texts without NUL bytes
// order by it as by their first eight bytes.
static uint64_t text_prefix(const char *s, size_t n) {
  unsigned char b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  memcpy(b, s, n < 8 ? n : 8);
  uint64_t v;
  memcpy(&v, b, 8);
  return __builtin_bswap64(v);
}

char *sort_text_store::put(std::string_view s, bool nul) {
  size_t need = s.size() + (nul ? 1 : 0);
  if (cap_ - used_ < need || blocks_.empty()) {
    size_t cap = need > (size_t)1 << 20 ? need : (size_t)1 << 20;
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(cap));
    cap_ = cap;
    used_ = 0;
  }
  char *p = blocks_.back().get() + used_;
  memcpy(p, s.data(), s.size());
  if (nul) p[s.size()] = '\0';
  used_ += need;
  return p;
}

sort_kval_t sort_key_value(sort_kind_t kind, uint32_t flags, std::string_view s, bool in_line,
                           sort_text_store &store) {
  sort_kval_t v{0, 0, 0};
  switch (kind) {
    case SK_TEXT: {
      const char *t = in_line ? s.data() : store.put(s, false);
      v.p = text_prefix(t, s.size());
      v.q = (uint64_t)(uintptr_t)t;
      v.len = (uint32_t)s.size();
      break;
    }
    case SK_COLL:
      // strcoll needs the text NUL-terminated; a whole line already is.
      v.q = (uint64_t)(uintptr_t)(in_line && s.data()[s.size()] == '\0' ? s.data() : store.put(s, true));
      v.len = (uint32_t)s.size();
      break;
    case SK_NUM:
      v.p = double_order(sort_atof(s));
      break;
    case SK_GEN: {
      // Class 0: no number; 1: NaN; 2: a number, then (-h) its scale.
      size_t used;
      double d = sort_strtod(s, &used);
      if (used == 0) break;
      if (std::isnan(d)) {
        v.p = 1ull << 8;
        break;
      }
      int scale = (flags & SORT_H) ? human_scale(used < s.size() ? s[used] : '\0') : -1;
      v.p = (2ull << 8) | (uint64_t)(scale + 1);
      v.q = double_order(d);
      break;
    }
    case SK_MONTH:
      v.p = (uint64_t)month_of(s);
      break;
    case SK_BAD:
      break;
  }
  return v;
}

int sort_kval_compare(sort_kind_t kind, const sort_kval_t &a, const sort_kval_t &b) {
  switch (kind) {
    case SK_TEXT: {
      if (a.p != b.p) return a.p < b.p ? -1 : 1;
      // Equal prefixes: a key shorter than eight bytes is then as long as
      // the other and equal to it.
      if (a.len <= 8 || b.len <= 8) return a.len == b.len ? 0 : (a.len < b.len ? -1 : 1);
      uint32_t m = a.len < b.len ? a.len : b.len;
      int r = memcmp((const char *)(uintptr_t)a.q + 8, (const char *)(uintptr_t)b.q + 8, m - 8);
      if (r) return r < 0 ? -1 : 1;
      return a.len == b.len ? 0 : (a.len < b.len ? -1 : 1);
    }
    case SK_COLL: {
      int r = strcoll((const char *)(uintptr_t)a.q, (const char *)(uintptr_t)b.q);
      return r < 0 ? -1 : r > 0;
    }
    case SK_NUM:
    case SK_MONTH:
    case SK_GEN:
      if (a.p != b.p) return a.p < b.p ? -1 : 1;
      if (a.q != b.q) return a.q < b.q ? -1 : 1;
      return 0;
    case SK_BAD: return 0;
  }
  return 0;
}
