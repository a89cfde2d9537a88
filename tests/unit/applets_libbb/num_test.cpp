// Strict number conversion at the limits of each type and one past them,
// suffix tables, the messages of invalid and out-of-range texts, and the
// human-readable size texts.
#include <cstdint>
#include <string>

#include "applets/libbb/bb_num.h"
#include "bb_fixture.h"

namespace {

// Converts inside a run: the value, or the message and status of the death.
struct outcome {
  // Stays 0 when the conversion dies, because the assignment in Convert is then never completed.
  unsigned long long value = 0;
  std::string error;  // stderr text, empty on success
  int status = 0;
};

// A failed conversion ends the applet run instead of returning, so fn is called inside one. The
// capture spans the run, and its text is what the death printed.
outcome Convert(std::function<unsigned long long()> fn) {
  outcome o;
  FdCapture err(2);
  o.status = RunApplet("t", {}, [&](int, char **) {
    o.value = fn();
    // A conversion that returns gives status 0, so another status means that it died.
    return 0;
  });
  o.error = err.Text();
  return o;
}

// The "t: " prefix is the applet name that Convert runs under; the two have to change together.
std::string Invalid(const std::string &s) { return "t: invalid number '" + s + "'\n"; }
// Wanted text for a number that could be read but lies outside the limits. The limits are passed
// as texts because some rows show a magnitude and others a signed bound.
std::string Range(const std::string &s, const std::string &lo, const std::string &hi) {
  return "t: number " + s + " is not in " + lo + ".." + hi + " range\n";
}

// "kB" begins like "k" but has its own factor, so a suffix must match to its end: 12kB is 12000,
// not 12 * 1024 with a B left over. The empty entry closes the table.
const bb_suffix_t kSfx[] = {{"k", 1024}, {"m", 1048576}, {"kB", 1000}, {"", 0}};

// Two failures are told apart by whether the digits fit 32 bits: 4294967295 fits but exceeds the
// int limit, giving the range message, while 4294967296 does not fit and is called invalid.
TEST(Num, NonNegInt) {
  struct row {
    std::string text, error;
    unsigned long long value;
  } rows[] = {
      {"0", "", 0},
      {"7", "", 7},
      {"2147483647", "", 2147483647},
      {"2147483648", Range("2147483648", "0", "2147483647"), 0},
      {"3000000000", Range("3000000000", "0", "2147483647"), 0},
      {"4294967295", Range("4294967295", "0", "2147483647"), 0},
      {"4294967296", Invalid("4294967296"), 0},  // does not fit 32 bits
      {"99999999999999999999999", Invalid("99999999999999999999999"), 0},
      {"-1", Invalid("-1"), 0},
      {"+1", Invalid("+1"), 0},
      {" 1", Invalid(" 1"), 0},
      {"1 ", Invalid("1 "), 0},
      {"1x", Invalid("1x"), 0},
      {"", Invalid(""), 0},
      {"0x10", Invalid("0x10"), 0},
  };
  for (auto &r : rows) {
    outcome o = Convert([&] { return (unsigned long long)bb_xnum_nonneg_int(r.text.c_str()); });
    EXPECT_EQ(o.error, r.error) << r.text;
    EXPECT_EQ(o.status, r.error.empty() ? 0 : 1) << r.text;
    // The value column of a failing row is a filler, so it is compared just for the rows that
    // succeed.
    if (r.error.empty()) {
      EXPECT_EQ(o.value, r.value) << r.text;
    }
  }
}

TEST(Num, Unsigned16And32) {
  EXPECT_EQ(Convert([] { return (unsigned long long)bb_xnum_u16("65535"); }).value, 65535u);
  // 65536 still fits 32 bits, so the narrower type reports a range error, not an invalid number.
  EXPECT_EQ(Convert([] { return (unsigned long long)bb_xnum_u16("65536"); }).error, Range("65536", "0", "65535"));
  EXPECT_EQ(Convert([] { return (unsigned long long)bb_xatou("4294967295"); }).value, 4294967295u);
  EXPECT_EQ(Convert([] { return (unsigned long long)bb_xatou("4294967296"); }).error, Invalid("4294967296"));
  EXPECT_EQ(Convert([] { return (unsigned long long)bb_xstrtou("ffffffff", 16); }).value, 0xffffffffu);
  // Hexadecimal 100000000 is 2^32, one past ffffffff, and fails in the same way as its decimal
  // form 4294967296 above.
  EXPECT_EQ(Convert([] { return (unsigned long long)bb_xstrtou("100000000", 16); }).error, Invalid("100000000"));
  EXPECT_EQ(Convert([] { return (unsigned long long)bb_xatou_range("5", 6, 9); }).error, Range("5", "6", "9"));
}

TEST(Num, Signed32) {
  // The int is widened through long long so that its sign is kept: -2147483648 travels as
  // 0xffffffff80000000, and the cast back to long long in each check restores it.
  auto i = [](const char *s) { return Convert([s] { return (unsigned long long)(long long)bb_xatoi(s); }); };
  EXPECT_EQ((long long)i("-2147483648").value, -2147483648LL);
  EXPECT_EQ((long long)i("2147483647").value, 2147483647LL);
  EXPECT_EQ((long long)i("+12").value, 12);
  EXPECT_EQ((long long)i("-0").value, 0);
  EXPECT_EQ(i("2147483648").error, Range("2147483648", "0", "2147483647"));
  // For a negative text the range shows the allowed magnitude, 0..2147483648, while the number
  // itself keeps its minus sign.
  EXPECT_EQ(i("-2147483649").error, Range("-2147483649", "0", "2147483648"));
  EXPECT_EQ(i("4294967296").error, Invalid("4294967296"));
  // One leading sign is accepted; a second sign, or a blank before or after the sign, makes the
  // text invalid.
  EXPECT_EQ(i("--1").error, Invalid("--1"));
  EXPECT_EQ(i("- 1").error, Invalid("- 1"));
  EXPECT_EQ(i(" -1").error, Invalid(" -1"));
  auto r = Convert([] { return (unsigned long long)(long long)bb_xatoi_range("-6", -5, 5); });
  // With bounds given by the caller the message prints them signed, not as magnitudes.
  EXPECT_EQ(r.error, "t: number -6 is not in -5..5 range\n");
}

TEST(Num, SixtyFourBit) {
  EXPECT_EQ(Convert([] { return bb_xatoull("18446744073709551615"); }).value, UINT64_MAX);
  // 2^64 does not fit the widest type used here, so it can only be invalid; 2^63 in the signed
  // case below still fits 64 unsigned bits and gets the range message.
  EXPECT_EQ(Convert([] { return bb_xatoull("18446744073709551616"); }).error, Invalid("18446744073709551616"));
  auto ll = [](const char *s) { return Convert([s] { return (unsigned long long)bb_xatoll(s); }); };
  EXPECT_EQ((long long)ll("-9223372036854775808").value, INT64_MIN);
  EXPECT_EQ((long long)ll("9223372036854775807").value, INT64_MAX);
  EXPECT_EQ(ll("9223372036854775808").error, Range("9223372036854775808", "0", "9223372036854775807"));
  EXPECT_EQ(ll("-9223372036854775809").error, Range("-9223372036854775809", "0", "9223372036854775808"));
  // With base 16 given, the 0x prefix is accepted, whereas bb_xnum_nonneg_int rejects "0x10". The
  // results are 1 * 16 + 15 = 31 and, for octal 777, 448 + 56 + 7 = 511.
  EXPECT_EQ(Convert([] { return bb_xstrtoull("0x1F", 16); }).value, 31u);
  EXPECT_EQ(Convert([] { return bb_xstrtoull("777", 8); }).value, 511u);
}

TEST(Num, Suffixes) {
  struct row {
    std::string text, error;
    unsigned long long value;
  } rows[] = {
      {"12k", "", 12 * 1024},
      {"12m", "", 12 * 1048576},
      {"12kB", "", 12000},
      {"12", "", 12},
      {"12 ", Invalid("12 "), 0},
      {"12K", Invalid("12K"), 0},
      {"12kk", Invalid("12kk"), 0},
      {"k", Invalid("k"), 0},
      {"4194303k", "", 4194303ull * 1024},
      {"4194304k", Range("4194304k", "0", "4294967295"), 0},  // 2^32 does not fit
  };
  // The limit applies to the product: 4194303k is 4294966272 and fits, while 4194304k is exactly
  // 2^32. The range message quotes the text with its suffix.
  for (auto &r : rows) {
    outcome o = Convert([&] { return (unsigned long long)bb_xatou_sfx(r.text.c_str(), kSfx); });
    EXPECT_EQ(o.error, r.error) << r.text;
    if (r.error.empty()) {
      EXPECT_EQ(o.value, r.value) << r.text;
    }
  }
  // The 64-bit core has room for the same product.
  EXPECT_EQ(Convert([] { return bb_xatoull_sfx("4194304k", kSfx); }).value, 4294967296ull);
  // 18014398509481984 is 2^54, so times 1024 it is 2^64. The product must be refused, not wrapped
  // to 0.
  EXPECT_EQ(Convert([] { return bb_xatoull_sfx("18014398509481984k", kSfx); }).error,
            Range("18014398509481984k", "0", "18446744073709551615"));
  // The suffix multiplies the signed value: -2 * 1024 = -2048, sign-extended by the conversion to
  // 64 bits.
  EXPECT_EQ(Convert([] { return (unsigned long long)bb_xatoi_sfx("-2k", kSfx); }).value, (unsigned long long)-2048);
}

TEST(Num, ErrnoUntouchedOnSuccess) {
  // 1234 is a marker that has to survive the whole run around the conversion, not just the
  // conversion itself.
  errno = 1234;
  Convert([] { return bb_xatoull("5"); });
  EXPECT_EQ(errno, 1234);
}

TEST(HumanSize, Table) {
  struct row {
    unsigned long long value;
    // The size is value * block, so 3 blocks of 512 give 1.5K. Block 0 counts like 1 but drops the
    // decimal: 1536 becomes 2K, 1280 becomes 1K. Unit 0 chooses the letter from the size; another
    // unit is a divisor, rounded to the nearest whole, so 499 / 1000 gives 0 and 500 / 1000 gives
    // 1.
    unsigned long block, unit;
    const char *want;
  } rows[] = {
      {0, 1, 0, "0"},
      {1536, 1, 0, "1.5K"},
      {1023, 1, 0, "1023"},
      {1536, 0, 0, "2K"},
      {10, 1024, 1024, "10"},
      {1024, 1, 0, "1.0K"},
      {1048575, 1, 0, "1.0M"},  // 1023.99K rounds up into the next unit
      {1048576, 1, 0, "1.0M"},
      {1023, 0, 0, "1023"},
      {1280, 0, 0, "1K"},
      {3, 512, 0, "1.5K"},
      {1536, 1, 1000, "2"},
      {499, 1, 1000, "0"},
      {500, 1, 1000, "1"},
      {1ull << 40, 1, 0, "1.0T"},
      {UINT64_MAX, 1, 0, "16.0E"},
  };
  for (auto &r : rows) {
    std::string got;
    RunApplet("du", {}, [&](int, char **) {
      // Copied into a std::string inside the run, since the arena that holds the text is emptied
      // when the run ends.
      got = bb_human_size(r.value, r.block, r.unit);
      return 0;
    });
    EXPECT_EQ(got, r.want) << r.value << " " << r.block << " " << r.unit;
  }
}

TEST(HumanSize, FourTextsStayValid) {
  RunApplet("ls", {}, [](int, char **) {
    const char *t[4];
    // The texts 1K, 1M, 1G and 1T are all made before the first is checked; a single shared buffer
    // would show 1.0T four times.
    for (int i = 0; i < 4; i++) t[i] = bb_human_size(1024ull << (10 * i), 1, 0);
    EXPECT_STREQ(t[0], "1.0K");
    EXPECT_STREQ(t[1], "1.0M");
    EXPECT_STREQ(t[2], "1.0G");
    EXPECT_STREQ(t[3], "1.0T");
    return 0;
  });
}

}  // namespace
