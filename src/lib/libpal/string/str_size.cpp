// Size texts: the suffix table, reading a number with its suffix in the "C"
// locale, and the human and per-unit forms of a count.
#include "libpal/string/str_size.h"

#include <cstdlib>
#include <cstring>

#include "libpal/string/str_bound.h"
#include "libpal/string/str_size_locale.h"
#include "libpal/string/str_tools_ascii.h"

// Converts between byte counts and short size texts. Reading splits off the trailing letters,
// reads the rest as a double and multiplies it by each table row that the letters match; writing
// divides by a given unit or by 1024 until the number is short. Row order matters, since the first
// match wins: kB stands before k so that "10kB" is 10000 and not 10 * 1024 * 512.
const str_size_unit_t str_size_units[] = {
    {"c", 1},
    {"w", 2},
    {"b", 512},
    {"kB", 1000},
    {"kD", 1000},
    {"k", 1024},
    {"KB", 1000},
    {"KD", 1000},
    {"K", 1024},
    {"MB", 1000000},
    {"MD", 1000000},
    {"M", 1048576},
    {"GB", 1000000000},
    {"GD", 1000000000},
    {"G", 1073741824},
    {"TB", 1000000000000},
    {"T", 1099511627776},
    {"PB", 1000000000000000},
    {"P", 1125899906842624},
    {nullptr, 0},
};

namespace {

constexpr size_t kTextMax = 256;

// The first row whose whole name starts s, ignoring ASCII case; NULL when none.
const str_size_unit_t *match(const str_size_unit_t *table, const char *s) {
  for (const str_size_unit_t *r = table; r->name != nullptr; r++) {
    size_t i = 0;
    while (r->name[i] != 0 && qx_ascii::ieq(static_cast<unsigned char>(s[i]), static_cast<unsigned char>(r->name[i])))
      i++;
    // An empty name must not match: the parse loop advances by the name's length and would never
    // end.
    if (r->name[i] == 0 && i > 0) return r;
  }
  return nullptr;
}

}  // namespace

// Created once and never freed, so callers may keep using it; they have to handle a zero result.
locale_t str_size_c_locale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

uint64_t str_size_parse(const char *text, const str_size_unit_t *table) {
  if (text == nullptr) return 0;
  if (table == nullptr) table = str_size_units;
  const unsigned char c0 = static_cast<unsigned char>(text[0]);
  // strtod would accept a leading sign or white space, so they are refused here.
  if (c0 == '+' || c0 == '-' || qx_ascii::is_space(c0)) return 0;
  // One more than the limit is enough to tell that a text is too long without reading all of it.
  size_t len = strnlen(text, kTextMax + 1);
  if (len > kTextMax) return 0;
  size_t end = len;
  while (end > 0 && qx_ascii::is_alpha(static_cast<unsigned char>(text[end - 1]))) end--;
  if (len - end > 2) return 0;

  char num[kTextMax + 1];
  memcpy(num, text, end);
  num[end] = 0;
  locale_t loc = str_size_c_locale();
  double v = loc ? strtod_l(num, nullptr, loc) : strtod(num, nullptr);
  for (const char *s = text + end; *s != 0;) {
    const str_size_unit_t *r = match(table, s);
    if (r == nullptr) return 0;
    // Two letters may also be two rows: "2kk" is 2 * 1024 * 1024.
    v *= static_cast<double>(r->mult);
    s += strlen(r->name);
  }
  // Tested after the multiplication, so "0.5" gives 0 but "0.5K" gives 512.
  if (!(v >= 1.0)) return 0;  // also NaN
  if (v >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

uint64_t str_size_atoi(const char *text) { return str_size_parse(text, str_size_units); }

char *str_size_fmt(uint64_t count, uint64_t unit, char *out, size_t size) {
  if (out == nullptr || size == 0) return nullptr;
  int n;
  if (count == 0) {
    n = str_sprintf_s(out, size, "0");
  } else if (unit > 0) {
    // Rounded to the nearest unit, computed wide so that a count near 2^64 cannot wrap.
    auto q = static_cast<uint64_t>((static_cast<unsigned __int128>(count) + unit / 2) / unit);
    n = str_sprintf_s(out, size, "%llu", static_cast<unsigned long long>(q));
  } else {
    static const char kLetters[] = "KMGTPEZY";
    uint64_t c = count;
    unsigned tenth = 0;
    int letter = -1;
    while (c > 1023 && letter < 7) {
      // The tenth comes from the remainder of the latest division, rounded: for 1536 it is (512 *
      // 10 + 512) / 1024 = 5, which gives "1.5K".
      tenth = static_cast<unsigned>(((c % 1024) * 10 + 512) / 1024);
      c /= 1024;
      letter++;
      if (tenth == 10) {  // the rounded tenth carries; 1023.95K stays "1024.0K"
        tenth = 0;
        if (++c == 1024) break;
      }
    }
    if (letter < 0)
      n = str_sprintf_s(out, size, "%llu", static_cast<unsigned long long>(c));
    else
      n = str_sprintf_s(out, size, "%llu.%u%c", static_cast<unsigned long long>(c), tenth, kLetters[letter]);
  }
  return n >= 0 && static_cast<size_t>(n) < size ? out : nullptr;
}

const char *str_size_fmt_s(uint64_t count, uint64_t unit) {
  // Room for the 20 digits of UINT64_MAX and the NUL.
  static thread_local char buf[21];
  if (str_size_fmt(count, unit, buf, sizeof buf) == nullptr) buf[0] = 0;
  return buf;
}
