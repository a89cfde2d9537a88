// The number-literal parser: bases and prefixes, suffixes, floats, the type of
// each value, signs, overflow, messages, and the typed wrappers.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/capture.h"
#include "libpal/string/str_num.h"

namespace {

// Feeds number literals to str_parse_all_number_s and checks the type code, the value and the
// logged message of each result. These constants are the codes expected in value2_t's type field,
// and the type decides which member of v is read. Every row of kRows is parsed with report off and
// on, which shows that reporting changes only the log and not the result. bits_of folds the
// integer members into one 64-bit pattern, so a single column serves signed and unsigned rows.
// Separate tests cover over-long input, the locale and the wrappers that return a fixed C type.
constexpr int S32 = 8, U32 = 10, S64 = 12, U64 = 14, DBL = 26;

// One literal with its expected outcome. Only one of bits and d is compared, depending on type,
// and the other is left 0. A rejected literal is written as type U64 with bits 0, so it differs
// from a plain "0", which gives S32.
struct Row {
  const char *in;
  int base;
  int type;
  uint64_t bits;   // the integer value as 64 bits (sign-extended for S32)
  double d;        // for DBL rows
  // Matched as a substring, so the logged line may hold more text around it.
  const char *log; // the message with report on ("" = none)
};

// S32 passes through int64_t first, so -5 becomes 0xFFFFFFFFFFFFFFFB, while a U32 of 4294967295
// keeps its upper half zero. The default branch serves U64 and also any unexpected type, for which
// the type check in the table test has already reported a failure.
uint64_t bits_of(const value2_t &v) {
  switch (v.type) {
    case S32: return static_cast<uint64_t>(static_cast<int64_t>(v.v.s32));
    case U32: return v.v.u32;
    case S64: return static_cast<uint64_t>(v.v.s64);
    default: return v.v.u64;
  }
}

// Unsigned subtraction wraps modulo 2^64, so neg(5) is the bit pattern of -5 and no signed
// overflow can occur.
constexpr uint64_t neg(uint64_t x) { return 0 - x; }

// Without a suffix the type is the first of S32, U32, S64 and U64 that holds the value: 2147483648
// gives U32 and 4294967296 gives S64. A suffix sets a lower bound that size can still raise, so
// 10u is U32 but 4294967296u is U64. A minus without U needs a signed result, which is why
// -2147483648 becomes S64 although its magnitude fits U32. Prefixes also switch the base when 2 or
// 16 is asked for, except that 0b in base 16 is read as digits.
const Row kRows[] = {
    // base 10 and the prefixes that switch it
    {"0x1f", 10, S32, 31, 0, ""},
    {"0X1F", 10, S32, 31, 0, ""},
    {"017", 10, S32, 15, 0, ""},  // a leading zero is octal
    {"0b101", 10, S32, 5, 0, ""},
    {"0B11", 10, S32, 3, 0, ""},
    {"0", 10, S32, 0, 0, ""},
    {"  7  ", 10, S32, 7, 0, ""},
    {"12abc", 10, S32, 12, 0, ""},  // the first other character ends the literal
    // types by size
    {"2147483647", 10, S32, 2147483647, 0, ""},
    {"2147483648", 10, U32, 2147483648u, 0, ""},
    {"4294967295", 10, U32, 4294967295u, 0, ""},
    {"4294967296", 10, S64, 4294967296u, 0, ""},
    {"9223372036854775807", 10, S64, INT64_MAX, 0, ""},
    {"9223372036854775808", 10, U64, 9223372036854775808u, 0, ""},
    {"18446744073709551615", 10, U64, UINT64_MAX, 0, ""},
    {"0xffffffffffffffff", 10, U64, UINT64_MAX, 0, ""},
    {"0x7fffffff", 10, S32, 0x7fffffff, 0, ""},
    {"0x80000000", 10, U32, 0x80000000u, 0, ""},
    // suffixes, any case and order
    {"10u", 10, U32, 10, 0, ""},
    {"10U", 10, U32, 10, 0, ""},
    {"10l", 10, S32, 10, 0, ""},
    {"10ll", 10, S64, 10, 0, ""},
    {"10LL", 10, S64, 10, 0, ""},
    {"10ull", 10, U64, 10, 0, ""},
    {"10LLU", 10, U64, 10, 0, ""},
    {"10lul", 10, U64, 10, 0, ""},
    {"10Lu", 10, U32, 10, 0, ""},
    {"4294967296u", 10, U64, 4294967296u, 0, ""},
    {"10lll", 10, U64, 0, 0, "[10lll] invalid suffix"},
    {"10uu", 10, U64, 0, 0, "[10uu] invalid suffix"},
    // signs
    {"-5", 10, S32, neg(5), 0, ""},
    {"-0", 10, S32, 0, 0, ""},
    {"-0x10", 10, S32, neg(16), 0, ""},
    {"-2147483647", 10, S32, neg(2147483647), 0, ""},
    {"-2147483648", 10, S64, neg(2147483648u), 0, ""},  // widened, never +2147483648
    {"-3000000000", 10, S64, neg(3000000000u), 0, ""},
    {"-4294967296", 10, S64, neg(4294967296u), 0, ""},
    {"-9223372036854775808", 10, S64, 9223372036854775808u, 0, ""},  // the signed 64-bit minimum
    {"-9223372036854775809", 10, U64, 0, 0, "overflow [-9223372036854775809]"},
    {"-18446744073709551615", 10, U64, 0, 0, "overflow [-18446744073709551615]"},
    {"-1u", 10, U32, 4294967295u, 0, ""},  // with U the negation is modulo 2^32
    {"-1ull", 10, U64, UINT64_MAX, 0, ""},
    // overflow and bad digits fail
    {"18446744073709551616", 10, U64, 0, 0, "[18446744073709551616] integer constant overflow"},
    {"0x10000000000000000", 10, U64, 0, 0, "[0x10000000000000000] integer constant overflow"},
    {"019", 10, U64, 0, 0, "[019] invalid digit"},
    {"0x", 10, U64, 0, 0, "[0x] invalid digit"},
    {"abc", 10, U64, 0, 0, "[abc] invalid digit"},
    {"+5", 10, U64, 0, 0, "[+5] invalid digit"},
    {"", 10, U64, 0, 0, ""},
    {"   ", 10, U64, 0, 0, ""},
    // floats
    {"1.5e3", 10, DBL, 0, 1500, ""},
    {"1.5E+3", 10, DBL, 0, 1500, ""},
    {"1e-2", 10, DBL, 0, 0.01, ""},
    {"2e3", 10, DBL, 0, 2000, ""},
    {".5", 10, DBL, 0, 0.5, ""},
    {"1.", 10, DBL, 0, 1, ""},
    {"-2.5", 10, DBL, 0, -2.5, ""},
    {"0.25", 10, DBL, 0, 0.25, ""},
    {"1e", 10, U64, 0, 0, "[1e] exponent digits"},
    {"1e+", 10, U64, 0, 0, "[1e+] exponent digits"},
    {".", 10, U64, 0, 0, "[.] invalid digit"},
    {"0x1p4", 10, DBL, 0, 16, ""},
    {"0x1P-1f", 10, DBL, 0, 0.5, ""},
    {"0x1.8p1", 10, DBL, 0, 3, ""},
    {"0x.8p0", 10, DBL, 0, 0.5, ""},
    {"0b1.1p1", 10, DBL, 0, 3, ""},
    {"0x1.8", 10, U64, 0, 0, "[0x1.8] exponent"},
    {"0x1p", 10, U64, 0, 0, "[0x1p] exponent digits"},
    {"0x10000000000000000p0", 10, DBL, 0, 18446744073709551616.0, ""},  // mantissa past 64 bits
    // other bases
    {"ff", 16, S32, 255, 0, ""},
    {"10", 16, S32, 16, 0, ""},
    {"0x10", 16, S32, 16, 0, ""},
    {"0b12", 16, S32, 0xb12, 0, ""},  // in base 16, b is a digit
    {"0bad", 16, S32, 0xbad, 0, ""},
    {"101", 2, S32, 5, 0, ""},
    {"0x1f", 2, S32, 31, 0, ""},
    {"17", 8, S32, 15, 0, ""},
    {"8", 8, U64, 0, 0, "[8] invalid digit"},
    {"0x1f", 0, S32, 31, 0, ""},
    {"0b11", 0, S32, 3, 0, ""},
    {"017", 0, S32, 15, 0, ""},
    {"17", 0, S32, 17, 0, ""},
    {"-0x10", 0, S32, neg(16), 0, ""},
    {"10", 7, U64, 0, 0, "base=7 invalid"},
};

TEST(StrParseAllNumber, Table) {
  for (const auto &r : kRows) {
    for (int report : {0, 1}) {
      // A new capture for each parse keeps one row's message out of the next row's check.
      FdCapture cap;
      value2_t v = str_parse_all_number_s(r.in, r.base, report);
      // The text is taken before the expectations run, so nothing they print can end up in log.
      std::string log = cap.Text();
      std::string where = std::string("[") + r.in + "] base " + std::to_string(r.base) + " report " +
                          std::to_string(report);
      EXPECT_EQ(v.type, r.type) << where;
      // EXPECT_DOUBLE_EQ allows a difference of 4 ULPs, which suits values such as 0.01 that have
      // no exact binary form.
      if (r.type == DBL)
        EXPECT_DOUBLE_EQ(v.v.d, r.d) << where;
      else
        EXPECT_EQ(bits_of(v), r.bits) << where;
      // A message is required only with report on and a non-empty r.log. In all other cases the
      // output must be completely empty, which covers bad literals with report off and also "" and
      // "   ", which fail without a message even with report on.
      if (report && *r.log)
        EXPECT_NE(log.find(r.log), std::string::npos) << where << " log: " << log;
      else
        EXPECT_EQ(log, "") << where;
    }
  }
}

TEST(StrParseAllNumber, TooLongLiteral) {
  // 1025 ones would overflow 64 bits as well, so only the message shows that the length was the
  // reason for the refusal. It is matched from the closing bracket on, which leaves open how much
  // of the literal is printed before it.
  std::string big(1025, '1');
  FdCapture cap;
  value2_t v = str_parse_all_number_s(big.c_str(), 10, 1);
  EXPECT_EQ(v.type, U64);
  EXPECT_EQ(v.v.u64, 0u);
  EXPECT_NE(cap.Text().find("] number too long"), std::string::npos);
  EXPECT_EQ(str_parse_all_number_s(nullptr, 10, 1).type, U64);
}

TEST(StrParseAllNumber, FloatsIgnoreTheLocale) {
  const char *names[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
  const char *old = setlocale(LC_NUMERIC, nullptr);
  // The string returned by setlocale may be overwritten by a later call, so the name is copied
  // before the locale is switched.
  std::string saved = old ? old : "C";
  bool switched = false;
  // Once one name is accepted, || skips the remaining setlocale calls, so the first installed
  // locale stays in force.
  for (const char *n : names) switched = switched || setlocale(LC_NUMERIC, n) != nullptr;
  value2_t v = str_parse_all_number_s("1.5", 10, 0);
  // The old locale comes back before the expectations, so a failure here cannot leave later tests
  // under a comma locale.
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(v.type, DBL);
  EXPECT_DOUBLE_EQ(v.v.d, 1.5) << (switched ? "under a comma locale" : "no comma locale installed");
}

// The integer wrappers return 0 for text that does not parse and for values outside their range,
// so a caller cannot tell these from a real zero. Fractions are cut towards zero: "2.9" gives 2
// and "-2.9" gives -2. The hex wrapper reads base 16 with or without 0x, and the double wrapper
// also accepts integer literals.
TEST(StrParseNumber, Wrappers) {
  EXPECT_EQ(str_parse_number_u64("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(str_parse_number_u64("42"), 42u);
  EXPECT_EQ(str_parse_number_u64("-5"), 0u);  // a negative value is no unsigned value
  EXPECT_EQ(str_parse_number_u64("18446744073709551617"), 0u);  // never a silent wrap to 1
  EXPECT_EQ(str_parse_number_u64("2.9"), 2u);
  EXPECT_EQ(str_parse_number_u64("1e30"), 0u);
  EXPECT_EQ(str_parse_number_i64("-3000000000"), -3000000000);
  EXPECT_EQ(str_parse_number_i64("-2147483648"), INT64_C(-2147483648));
  EXPECT_EQ(str_parse_number_i64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(str_parse_number_i64("18446744073709551615"), 0);  // too large for signed 64 bits
  EXPECT_EQ(str_parse_number_i64("-2.9"), -2);
  EXPECT_EQ(str_parse_number_i64("x"), 0);
  EXPECT_DOUBLE_EQ(str_parse_number_double("1.5e3"), 1500);
  EXPECT_DOUBLE_EQ(str_parse_number_double("7"), 7);
  EXPECT_DOUBLE_EQ(str_parse_number_double("-4294967295"), -4294967295.0);
  EXPECT_EQ(str_parse_hex_u64("ffffffffffffffff"), UINT64_MAX);
  EXPECT_EQ(str_parse_hex_u64("0x10"), 16u);
  EXPECT_EQ(str_parse_hex_u64("0b12"), 0xb12u);
  EXPECT_EQ(str_parse_hex_u64("DeadBeef"), 0xdeadbeefu);
}

}  // namespace
