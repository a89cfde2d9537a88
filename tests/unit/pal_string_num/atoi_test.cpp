// Fixed-width integer parsers: boundaries of every width, one past them,
// signs, blanks, illegal characters, empty texts and their messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/capture.h"
#include "libpal/string/str_num.h"

namespace {

// One row: the input, the wanted result, and a text the log must hold ("" =
// the log must stay silent).
template <class T>
struct Row {
  // Null is allowed here and is used to test a missing text.
  const char *in;
  T want;
  const char *log;
};

// Runs one parser over a row table. The type T has to be named by the caller, since it cannot be
// deduced from nested braces.
template <class T, class Fn>
void run(const char *name, Fn fn, std::initializer_list<Row<T>> rows) {
  for (const auto &r : rows) {
    // A new capture for each row keeps a message from one input from satisfying the check of
    // another. Its text is read before the expectations, so it holds what the parser wrote.
    FdCapture cap;
    T got = fn(r.in);
    std::string log = cap.Text();
    // The value alone cannot show an error, because a failure returns 0 just like the text "0";
    // the log check below tells them apart.
    EXPECT_EQ(got, r.want) << name << "(" << (r.in ? r.in : "NULL") << ")";
    if (*r.log)
      EXPECT_NE(log.find(r.log), std::string::npos) << name << "(" << r.in << ") log: " << log;
    else
      EXPECT_EQ(log, "") << name << "(" << r.in << ")";
  }
}

TEST(StrAtoi, Int32) {
  // Blanks around the text are removed before its characters are checked, so " 4 2 " is reported
  // as "4 2". The negative range reaches one further than the positive: 2147483648 overflows, but
  // with a minus sign it is the smallest valid value. Leading zeros do not count towards the size,
  // so 30 digits can still mean 42.
  run<int>("str_atoi", str_atoi,
           {
               {" 42 ", 42, ""},
               {"\t+7\n", 7, ""},
               {"-", 0, ""},  // a sign alone: 0 without a message
               {"+", 0, ""},
               {"4x", 0, "illegal char [4x]"},
               {" 4 2 ", 0, "illegal char [4 2]"},
               {"+-1", 0, "illegal char [+-1]"},
               {"0x10", 0, "illegal char [0x10]"},
               {"", 0, "null str []"},
               {"  ", 0, "null str [  ]"},  // the caller's untrimmed text
               {nullptr, 0, "null str []"},
               {"2147483647", 2147483647, ""},
               {"2147483648", 0, "overflow [2147483648]"},
               {"-2147483648", INT32_MIN, ""},
               {"-2147483649", 0, "overflow [-2147483649]"},
               {"99999999999", 0, "overflow [99999999999]"},
               {"-0", 0, ""},
               {"000000000000000000000000000042", 42, ""},
           });
}

TEST(StrAtoi, Int64) {
  // The same boundaries at 64 bits: the magnitude 9223372036854775808 is valid with a minus sign
  // and an overflow without it.
  run<int64_t>("str_atoll", str_atoll,
               {
                   {"9223372036854775807", INT64_MAX, ""},
                   {"9223372036854775808", 0, "overflow [9223372036854775808]"},
                   {"-9223372036854775808", INT64_MIN, ""},
                   {"-9223372036854775809", 0, "overflow [-9223372036854775809]"},
                   {" -12 ", -12, ""},
                   {"1e3", 0, "illegal char [1e3]"},
                   {"", 0, "null str []"},
               });
}

TEST(StrAtoi, TooLongTextIsEmptied) {
  // The text needs 5001 bytes and the parser's limit is 4096. It is not parsed from its first
  // digits: it is treated as empty, so a second message follows that shows the caller's text.
  std::string big(5000, '1');
  FdCapture cap;
  EXPECT_EQ(str_atoi(big.c_str()), 0);
  std::string log = cap.Text();
  EXPECT_NE(log.find("need_size=5001 buf_size=4096"), std::string::npos) << log;
  EXPECT_NE(log.find("null str [111"), std::string::npos);
}

TEST(StrAtoUnsigned, Decimal) {
  // Two messages separate two cases. "overlimit" means that one digit at its place is already too
  // large, as 3 * 100 in 300. "overflow" means that the digits fit singly but their sum does not,
  // as 200 + 50 + 6 for a limit of 255. Signs are illegal here, even a plus, which str_atoi
  // accepts.
  run<uint8_t>("str_ato8u", str_ato8u,
               {
                   {"255", 255, ""},
                   {"256", 0, "overflow [256]"},
                   {"300", 0, "overlimit [300]"},  // the 3 alone weighs 300
                   {"00000000000000000000255", 255, ""},
                   {"0", 0, ""},
                   {" 7 ", 7, ""},
                   {"+1", 0, "illegal char [+1]"},
                   {"-1", 0, "illegal char [-1]"},
                   {"", 0, "null str []"},
                   {" ", 0, "null str [ ]"},
               });
  // 7 * 10000 alone passes 65535, while 65536 is exceeded only when the last digit is added.
  run<uint16_t>("str_ato16u", str_ato16u,
                {{"65535", 65535, ""}, {"65536", 0, "overflow [65536]"}, {"70000", 0, "overlimit [70000]"}});
  run<uint32_t>("str_ato32u", str_ato32u,
                {
                    {"4294967295", 4294967295u, ""},
                    {"4294967296", 0, "overflow [4294967296]"},
                    {"9999999999", 0, "overlimit [9999999999]"},  // never the lower digits' 999999999
                });
  // At this width a place value can itself be too large: 10 to the power 19 fits in 64 bits, 10 to
  // the power 20 does not, so even a digit 1 there must be refused before any multiplication
  // wraps.
  run<uint64_t>("str_ato64u", str_ato64u,
                {
                    {"18446744073709551615", UINT64_MAX, ""},
                    {"18446744073709551616", 0, "overflow [18446744073709551616]"},
                    {"20000000000000000000", 0, "overlimit [20000000000000000000]"},
                    {"100000000000000000000", 0, "overlimit [100000000000000000000]"},
                    {"000000000000000000000000018446744073709551615", UINT64_MAX, ""},
                });
}

TEST(StrAtoUnsigned, Hexadecimal) {
  // A hexadecimal digit covers four bits, so the limit is a number of digits: two for 8 bits.
  // "100" has a third one and is over the limit, while the zeros in "000ff" are not counted.
  run<uint8_t>("str_ato8x", str_ato8x,
               {{"ff", 255, ""}, {"FF", 255, ""}, {"100", 0, "overlimit [100]"}, {"000ff", 255, ""}});
  // A 0x prefix is not skipped, so its x is reported as an illegal character.
  run<uint16_t>("str_ato16x", str_ato16x,
                {
                    {"ffff", 65535, ""},
                    {"FfFf", 65535, ""},
                    {"10000", 0, "overlimit [10000]"},
                    {"0x10", 0, "illegal char [0x10]"},
                    {"fg", 0, "illegal char [fg]"},
                    {"", 0, "null str []"},
                });
  run<uint32_t>("str_ato32x", str_ato32x,
                {{"ffffffff", 0xffffffffu, ""}, {"100000000", 0, "overlimit [100000000]"}, {"DeadBeef", 0xdeadbeefu, ""}});
  // Sixteen digits fill 64 bits. A seventeenth is refused unless the leading digits are zeros.
  run<uint64_t>("str_ato64x", str_ato64x,
                {
                    {"ffffffffffffffff", UINT64_MAX, ""},
                    {"10000000000000000", 0, "overlimit [10000000000000000]"},
                    {"0000000000000000001", 1, ""},
                });
}

// Unlike str_atoi, which logs a null text and returns 0, these parsers end the process. The checks
// therefore run in a child process, and the suite name ends in DeathTest so that googletest runs
// it ahead of the ordinary suites.
TEST(StrAtoUnsignedDeathTest, NullIsAnAssertion) {
  // The pattern is a regular expression, so the square brackets of the message are escaped.
  EXPECT_DEATH(str_ato8u(nullptr), "expr\\[s!=NULL\\]: assert failed");
  EXPECT_DEATH(str_ato64x(nullptr), "expr\\[s!=NULL\\]: assert failed");
}

}  // namespace
