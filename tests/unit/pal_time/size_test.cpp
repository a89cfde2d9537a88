// Tests of size texts: every suffix of the table in both cases, decimal and
// binary units, refused texts, overflow, and the human and per-unit forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/capture.h"
#include "libpal/string/str_size.h"

namespace {

constexpr uint64_t K = 1024, M = K * K, G = M * K, T = G * K, P = T * K;

TEST(SizeParse, EverySuffixInEitherCase) {
  // Multipliers as the suffix table gives them; matching ignores case and the first row wins.
  struct {
    const char *suffix;
    uint64_t mult;
  } rows[] = {
      {"", 1},       {"c", 1},        {"C", 1},        {"w", 2},        {"W", 2},       {"b", 512},
      {"B", 512},    {"k", K},        {"K", K},        {"kB", 1000},    {"kb", 1000},   {"KB", 1000},
      {"Kb", 1000},  {"kD", 1000},    {"kd", 1000},    {"KD", 1000},    {"m", M},       {"M", M},
      {"MB", 1000000}, {"mb", 1000000}, {"MD", 1000000}, {"md", 1000000}, {"g", G},   {"G", G},
      {"GB", 1000000000}, {"gB", 1000000000}, {"GD", 1000000000}, {"t", T}, {"T", T},
      {"TB", 1000000000000}, {"tb", 1000000000000}, {"p", P}, {"P", P}, {"PB", 1000000000000000},
      {"pb", 1000000000000000},
  };
  for (auto &r : rows) {
    std::string text = "3" + std::string(r.suffix);
    EXPECT_EQ(str_size_atoi(text.c_str()), 3 * r.mult) << text;
  }
}

TEST(SizeParse, Table) {
  struct {
    const char *text;
    uint64_t want;
  } rows[] = {
      {"2m", 2097152},
      {"10k", 10240},
      {"10K", 10240},
      {"10kb", 10000},
      {"10KB", 10000},
      {"1.5M", 1572864},
      {"4b", 2048},
      {"100B", 51200},  // 'B' alone is the 512-byte block
      {"10x", 0},
      {"-5k", 0},
      {"+5k", 0},
      {" 5k", 0},       // a blank before the number
      {"\t5", 0},
      {"100", 100},
      {"0", 0},
      {"", 0},
      {"k", 0},         // no number
      {"5kbx", 0},      // three letters at the end
      {"abc", 0},
      {"kk", 0},
      {"2kk", 2 * M},   // each suffix part multiplies
      {"1bk", 512 * K},
      {"2tD", 0},       // "tD" is not a row, and neither is "D"
      {"5 k", 5 * K},   // the number is read as far as it goes
      {"1.5.2k", 1536},
      {"0.5k", 512},
      {"1e3", 1000},
      {"2.7", 2},       // truncated
      {"0.9999", 0},
  };
  for (auto &r : rows) EXPECT_EQ(str_size_atoi(r.text), r.want) << r.text;
  EXPECT_EQ(str_size_atoi(nullptr), 0u);
  EXPECT_EQ(str_size_atoi(std::string(256, '1').c_str()), UINT64_MAX);  // 256 digits: allowed, saturated
}

TEST(SizeParse, LengthLimitAndOverflow) {
  std::string ok = std::string(255, '0') + "7";  // 256 characters
  EXPECT_EQ(str_size_atoi(ok.c_str()), 7u);
  std::string long_text = std::string(256, '0') + "7";  // 257 characters
  EXPECT_EQ(str_size_atoi(long_text.c_str()), 0u);
  EXPECT_EQ(str_size_atoi("8192P"), uint64_t(1) << 63);  // 2^63 converts exactly
  EXPECT_EQ(str_size_atoi("16383P"), 16383 * P);
  EXPECT_EQ(str_size_atoi("16384P"), UINT64_MAX);         // 2^64 saturates
  EXPECT_EQ(str_size_atoi("20000PB"), UINT64_MAX);
  EXPECT_EQ(str_size_atoi("1e300"), UINT64_MAX);
  EXPECT_EQ(str_size_atoi("18446744073709551615"), UINT64_MAX);
}

TEST(SizeParse, OwnTable) {
  const str_size_unit_t units[] = {{"x", 10}, {"xy", 7}, {nullptr, 0}};
  EXPECT_EQ(str_size_parse("3x", units), 30u);
  EXPECT_EQ(str_size_parse("3xy", units), 0u);  // "x" matches first, then "y" matches no row
  EXPECT_EQ(str_size_parse("3k", units), 0u);
  EXPECT_EQ(str_size_parse("3k", nullptr), 3 * K);
}

TEST(SizeFmt, HumanForm) {
  struct {
    uint64_t count;
    const char *want;
  } rows[] = {
      {0, "0"},          {1, "1"},           {1023, "1023"},     {1024, "1.0K"},     {1536, "1.5K"},
      {1075, "1.0K"},    {1076, "1.1K"},     {1048575, "1024.0K"}, {1048576, "1.0M"}, {1572864, "1.5M"},
      {G, "1.0G"},       {T, "1.0T"},        {P, "1.0P"},        {P * K, "1.0E"},   {UINT64_MAX, "16.0E"},
      {2047 * K + 1023, "2.0M"},  // a carry that leaves more than 1023 goes on to the next letter
  };
  for (auto &r : rows) {
    char out[32];
    EXPECT_STREQ(str_size_fmt(r.count, 0, out, sizeof out), r.want) << r.count;
    EXPECT_STREQ(str_size_fmt_s(r.count, 0), r.want) << r.count;
  }
}

TEST(SizeFmt, GivenUnit) {
  char out[32];
  EXPECT_STREQ(str_size_fmt(1499, 1000, out, sizeof out), "1");
  EXPECT_STREQ(str_size_fmt(1500, 1000, out, sizeof out), "2");
  EXPECT_STREQ(str_size_fmt(0, 1000, out, sizeof out), "0");
  EXPECT_STREQ(str_size_fmt(1, 1, out, sizeof out), "1");
  EXPECT_STREQ(str_size_fmt(UINT64_MAX, 1, out, sizeof out), "18446744073709551615");  // no wrap in rounding
  EXPECT_STREQ(str_size_fmt(UINT64_MAX, 2, out, sizeof out), "9223372036854775808");
  EXPECT_STREQ(str_size_fmt_s(UINT64_MAX, 1), "18446744073709551615");  // fills the 21-byte buffer
  char small[4];
  FdCapture log;
  EXPECT_EQ(str_size_fmt(1536, 0, small, sizeof small), nullptr);  // "1.5K" needs 5 bytes
  EXPECT_STREQ(small, "");
  EXPECT_EQ(str_size_fmt(1023, 0, small, sizeof small), nullptr);
  EXPECT_STREQ(str_size_fmt(102, 0, small, sizeof small), "102");
}

}  // namespace
