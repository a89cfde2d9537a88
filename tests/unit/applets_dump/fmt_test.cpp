// The dump engine's field writers against the system printf, and the
// conversion scanner's reading of flags, width, precision and letters.
#include <cinttypes>
#include <climits>
#include <string>

#include "applets/coreutils/dump_int.h"
#include "dump_fixture.h"

namespace {

// Collects the writers' output without a sink.
class Out {
 public:
  Out() {
    o_ = {nullptr, 0, 0, nullptr};
    dump_out_flush(&o_);  // without a sink this makes the first buffer
  }
  dump_out_t *get() { return &o_; }
  // Resets the length but keeps the buffer, so each check sees only what was written since the
  // last call.
  std::string Take() {
    std::string s(o_.buf ? o_.buf : "", o_.len);
    o_.len = 0;
    return s;
  }

 private:
  dump_out_t o_;
};

// Keeps only the spec; the pointers that the scan leaves into conv are dropped.
dump_spec_t Spec(const char *conv) {
  dump_conv_t c;
  dump_scan_conv(conv, &c);
  return c.spec;
}

// The conversion with "ll" before its letter, for the system printf.
std::string Wide(const std::string &conv) { return conv.substr(0, conv.size() - 1) + "ll" + conv.back(); }

// Mixes flags, width and precision where they interact: a precision switches off zero padding,
// "%.0d" prints nothing for 0, and "%#.0o" still prints a 0.
const char *const kIntConvs[] = {
    "%d",   "%5d",   "%-5d",  "%05d",   "%+d",    "% d",   "%+5d",  "% 05d", "%-+6d", "%.3d",  "%8.3d", "%08.3d",
    "%.0d", "%+.0d", "% .0d", "%5.0d",  "%i",     "%-08i", "%u",    "%7u",   "%07u",  "%-7u",  "%+u",   "% u",
    "%o",   "%#o",   "%#5o",  "%#.0o",  "%#.3o",  "%06o",  "%011o", "%.0o",  "%x",    "%#x",   "%#8x",  "%#08x",
    "%-#8.3x", "%04x", "%08x", "%X",   "%#X",    "%#.0x", "%.0x",  "%3x",   "%07.7o", "%07.7d", "%07.7x", "%-010.2X",
};

TEST(DumpFields, IntegersAsPrintf) {
  const int64_t values[] = {0, 1, -1, 7, 8, 255, -255, 4096, 65535, -32768, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN};
  Out o;
  for (const char *conv : kIntConvs) {
    dump_spec_t s = Spec(conv);
    // Only d and i carry a sign; for the other letters -1 is passed as its bit pattern, all ones.
    bool is_signed = s.conv == 'd' || s.conv == 'i';
    for (int64_t v : values) {
      char want[128];
      snprintf(want, sizeof want, Wide(conv).c_str(), v);  // unsigned letters read the bits
      // The writer takes magnitude and sign apart. Negating as unsigned also works for INT64_MIN,
      // whose magnitude 2^63 does not fit in int64_t.
      uint64_t mag = is_signed && v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
      dump_put_int(o.get(), &s, mag, is_signed && v < 0);
      EXPECT_EQ(o.Take(), want) << conv << " of " << v;
    }
  }
}

TEST(DumpFields, TextsAndCharactersAsPrintf) {
  const char *const convs[] = {"%s", "%5s", "%-5s", "%.2s", "%5.2s", "%-5.1s", "%05s", "%.0s", "%1s"};
  // Covers text shorter and longer than the field: "%5s" pads "a" to five but leaves "abcdefgh"
  // whole, while "%5.2s" cuts it to "ab" after three blanks.
  const char *const texts[] = {"", "a", "nul", "\\0", "abcdefgh"};
  Out o;
  for (const char *conv : convs) {
    dump_spec_t s = Spec(conv);
    for (const char *t : texts) {
      char want[64];
      snprintf(want, sizeof want, conv, t);
      dump_put_str(o.get(), &s, t, strlen(t));
      EXPECT_EQ(o.Take(), want) << conv << " of '" << t << "'";
    }
  }
  for (const char *conv : {"%c", "%3c", "%-3c", "%03c", "%.1c", "%1c"}) {
    dump_spec_t s = Spec(conv);
    for (char ch : {'a', ' ', '~'}) {
      char want[16];
      snprintf(want, sizeof want, conv, ch);
      dump_put_char(o.get(), &s, ch);
      EXPECT_EQ(o.Take(), want) << conv << " of " << ch;
    }
  }
}

TEST(DumpFields, CharacterWritesNulAndHighBytes) {
  Out o;
  dump_spec_t s = Spec("%c");
  dump_put_char(o.get(), &s, '\0');
  dump_put_char(o.get(), &s, '\xff');
  // Needs the length 2, as the first byte is NUL; a comparison by C string would stop there.
  EXPECT_EQ(o.Take(), std::string("\0\xff", 2));
}

TEST(DumpFields, FloatingPointAsPrintf) {
  const char *const convs[] = {"%24.14e", "%15.7e", "%e", "%E", "%f", "%.3f", "%g", "%G", "%-12.2e", "%+e"};
  const double values[] = {0.0, 1.0, -2.5, 1e300, 3.14159265358979, -1e-10};
  Out o;
  for (const char *conv : convs) {
    dump_spec_t s = Spec(conv);
    for (double v : values) {
      // The longest result is 1e300 with "%f": 301 digits, a point and six decimals, 308
      // characters.
      char want[512];
      snprintf(want, sizeof want, conv, v);
      dump_put_float(o.get(), &s, v);
      EXPECT_EQ(o.Take(), want) << conv << " of " << v;
    }
  }
}

TEST(DumpFields, WideFieldsPassTheBufferSize) {
  // A field wider than the small direct path and than the buffer.
  dump_out_t o = {nullptr, 0, 0, nullptr};
  dump_out_flush(&o);
  dump_spec_t s = Spec("%300d");
  // Magnitude 42 with the negative flag gives "-42", so 297 blanks fill the field of 300.
  dump_put_int(&o, &s, 42, true);
  std::string got(o.buf, o.len);
  EXPECT_EQ(got, std::string(297, ' ') + "-42");
  o.len = 0;
  s = Spec("%-9000s");
  // With no sink to empty into, all 9000 characters must still be in the buffer afterwards.
  dump_put_str(&o, &s, "ab", 2);
  EXPECT_EQ(std::string(o.buf, o.len), "ab" + std::string(8998, ' '));
}

TEST(DumpScan, ReadsFlagsWidthPrecisionAndLetters) {
  // A missing precision reads as -1. A lone point, as in "%.s", gives 0 but leaves has_prec false.
  // If the text ends before the conversion letter, conv is NUL while letters still holds what was
  // read, such as "_a".
  struct row {
    const char *text;
    int width, prec;
    bool has_prec, zero, minus;
    char conv;
    const char *letters;  // from the conversion's first letter to its end
    const char *rest;     // what follows the conversion
  } rows[] = {
      {"%07.7_Ao\n", 7, 7, true, true, false, 'o', "_Ao", "\n"},
      {"%07.7_ax", 7, 7, true, true, false, 'x', "_ax", ""},
      {" %3_u", 3, -1, false, false, false, 'u', "_u", ""},
      {"%-12.2e rest", 12, 2, true, false, true, 'e', "e", " rest"},
      {"%.s", 0, 0, false, false, false, 's', "s", ""},
      {"%5", 5, -1, false, false, false, '\0', "", ""},
      {"%_", 0, -1, false, false, false, '\0', "_", ""},
      {"%_a", 0, -1, false, false, false, '\0', "_a", ""},
      {"%06o%x", 6, -1, false, true, false, 'o', "o", "%x"},
  };
  for (const row &r : rows) {
    // Some rows have text before the conversion, and the scanner expects to start at the percent
    // sign.
    const char *pct = strchr(r.text, '%');
    dump_conv_t c;
    dump_scan_conv(pct, &c);
    EXPECT_EQ(c.spec.width, r.width) << r.text;
    EXPECT_EQ(c.spec.prec, r.prec) << r.text;
    EXPECT_EQ(c.has_prec, r.has_prec) << r.text;
    EXPECT_EQ(c.spec.zero, r.zero) << r.text;
    EXPECT_EQ(c.spec.minus, r.minus) << r.text;
    EXPECT_EQ(c.spec.conv, r.conv) << r.text;
    EXPECT_EQ(std::string(c.conv_at, c.end), r.letters) << r.text;
    EXPECT_STREQ(c.end, r.rest) << r.text;
  }
}

TEST(DumpScan, HugeWidthsSaturate) {
  dump_conv_t c;
  // Twenty digits exceed even 64 bits. The width stops at 1048576, and the scan still passes all
  // the digits to reach the d.
  dump_scan_conv("%99999999999999999999d", &c);
  EXPECT_EQ(c.spec.width, 1 << 20);
  EXPECT_EQ(c.spec.conv, 'd');
}

}  // namespace
