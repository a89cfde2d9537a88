// sort's key values: the number readers agree with the system library's atof
// and strtod, and the values order as the Part's comparisons do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "applets/coreutils/sort_int.h"

namespace {

// Compares sort_atof and sort_strtod with atof and strtod bit for bit, then checks how
// sort_kval_compare orders the values that sort_key_value builds. The fixed texts here and a
// seeded random set are joined by AllTexts, which feeds both reader comparisons and the -n order
// test. The -g, -h and month tests instead walk a short ascending list and compare neighbours.
// Tests over AllTexts call sort_value_setup before their first read, and each value test holds one
// sort_text_store for all the values it compares.
const char *const kNumberTexts[] = {
    "", "0", "-0", "+0", "1", "+1", "-1", " 12", "\t-7.5", "\n3", "1.", ".5", "-.5", "+.5", ".", "-", "+",
    "1e3", "1E-2", "1e", "5.e3", "1e+", "0x10", "0X1p3", "-0x1F", "00x5", "0x", "inf", "-inf", "Infinity",
    "nan", "-nan", "NaN(1)", "1.2.3", "12abc", "abc", "- 1", "+-1", "1,5", "..5", "007", "0.000",
    "999999999999999999999", "123456789012345678", "9007199254740992", "9007199254740993",
    "900719925474099.3", "0.1", "0.30000000000000004", "3.14159265358979323846", "1.0000000000000002",
    "0.0000000000000000000001", "0.00000000000000000000001", "-12345.6789", "1e308", "1e309", "4.9e-324",
    "2K", "1M", "3 ", "12 34",
};

// Random texts over the characters numbers are made of.
std::vector<std::string> RandomTexts(size_t n) {
  // The fixed seed, with plain remainders instead of a library distribution, draws the same texts
  // on every run, so a failing text can be reproduced.
  std::mt19937 rnd(20250712);
  // Digits fill 40 of the 47 places, so long digit runs are common while signs, points and
  // exponents still land in odd positions.
  const char alphabet[] = "0123456789012345678901234567890123456789.-+eEx ";
  std::vector<std::string> out;
  for (size_t i = 0; i < n; i++) {
    std::string s;
    size_t len = 1 + rnd() % 20;
    // The subtraction keeps the array's closing NUL out of the draw; a NUL inside a text would end
    // it early for atof but not for a reader given the whole string.
    for (size_t j = 0; j < len; j++) s += alphabet[rnd() % (sizeof alphabet - 1)];
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> AllTexts() {
  std::vector<std::string> v(std::begin(kNumberTexts), std::end(kNumberTexts));
  for (auto &s : RandomTexts(20000)) v.push_back(s);
  return v;
}

// Comparing bytes tells -0 from 0, which == would not. NaNs have many bit patterns, so two of them
// match whatever their sign or payload.
bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return memcmp(&a, &b, sizeof a) == 0;
}

TEST(SortNumbers, AtofAsTheSystemLibrary) {
  sort_value_setup();
  for (const auto &s : AllTexts()) EXPECT_TRUE(SameDouble(sort_atof(s), atof(s.c_str()))) << "[" << s << "]";
}

TEST(SortNumbers, StrtodAsTheSystemLibraryWithItsEnd) {
  sort_value_setup();
  for (const auto &s : AllTexts()) {
    char *end;
    double want = strtod(s.c_str(), &end);
    // No text in the set is 99 characters long, so a reader that leaves the count unset fails the
    // check below.
    size_t used = 99;
    double got = sort_strtod(s, &used);
    EXPECT_TRUE(SameDouble(got, want)) << "[" << s << "]";
    // Where no number is found strtod leaves end at the start, so the count must be 0; for "1e+"
    // it must be 1, because an exponent without digits is not part of the number.
    EXPECT_EQ(used, (size_t)(end - s.c_str())) << "[" << s << "]";
  }
}

// The views stop inside the number: two characters of "12.75,5" must read as 12 and four as 12.7.
// A reader that ran on to the line's NUL would return 12.75 for both.
TEST(SortNumbers, ReadsOnlyTheKeyNotTheLineBehindIt) {
  std::string line = "12.75,5";
  EXPECT_EQ(sort_atof(std::string_view(line.data(), 2)), 12.0);
  EXPECT_EQ(sort_atof(std::string_view(line.data(), 4)), 12.7);
}

// Comparison results count by sign only, so both sides are reduced to -1, 0 or 1. A NaN operand
// would come out as 0 against everything, which is why the -n order test skips NaN.
int Sign(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }
int Sign(int r) { return r < 0 ? -1 : r > 0; }

sort_kval_t Value(sort_kind_t kind, uint32_t flags, const std::string &s, sort_text_store &store) {
  return sort_key_value(kind, flags, s, false, store);
}

// -n: smaller values first, equal values (0 and -0 too) equal.
TEST(SortValues, NumericOrdersAsAtof) {
  sort_value_setup();
  sort_text_store store;
  std::vector<std::string> texts = AllTexts();
  std::mt19937 rnd(7);
  for (int i = 0; i < 20000; i++) {
    const std::string &a = texts[rnd() % texts.size()], &b = texts[rnd() % texts.size()];
    double x = atof(a.c_str()), y = atof(b.c_str());
    if (std::isnan(x) || std::isnan(y)) continue;
    EXPECT_EQ(Sign(sort_kval_compare(SK_NUM, Value(SK_NUM, SORT_N, a, store), Value(SK_NUM, SORT_N, b, store))),
              Sign(x, y))
        << "[" << a << "] [" << b << "]";
  }
}

// NaN keys of -n have one place, before every number, so any sort sees one order.
TEST(SortValues, NumericNanBeforeEveryNumber) {
  sort_text_store store;
  auto v = [&](const char *s) { return Value(SK_NUM, SORT_N, s, store); };
  EXPECT_LT(sort_kval_compare(SK_NUM, v("nan"), v("-inf")), 0);
  EXPECT_EQ(sort_kval_compare(SK_NUM, v("nan"), v("-nan")), 0);
  // Under -n a text without a number reads as 0, so "abc" is an ordinary number here and sorts
  // after NaN; under -g it comes before NaN.
  EXPECT_GT(sort_kval_compare(SK_NUM, v("abc"), v("nan")), 0);
}

TEST(SortValues, GeneralNoNumberThenNanThenNumbers) {
  sort_text_store store;
  auto v = [&](const char *s) { return Value(SK_GEN, SORT_G, s, store); };
  // Neighbours must be strictly less, so each step is a real boundary; "0x10" follows "3" because
  // it reads as 16.
  const char *ordered[] = {"abc", "nan", "-inf", "-5", "-0", "1e-3", "3", "0x10", "inf"};
  for (size_t i = 0; i + 1 < std::size(ordered); i++)
    EXPECT_LT(sort_kval_compare(SK_GEN, v(ordered[i]), v(ordered[i + 1])), 0) << ordered[i];
  EXPECT_EQ(sort_kval_compare(SK_GEN, v("abc"), v("")), 0);
  EXPECT_EQ(sort_kval_compare(SK_GEN, v("nan"), v("NAN")), 0);
  EXPECT_EQ(sort_kval_compare(SK_GEN, v("-0"), v("0")), 0);
  EXPECT_EQ(sort_kval_compare(SK_GEN, v("1"), v("1.0")), 0);
}

TEST(SortValues, HumanScaleBeforeValue) {
  sort_text_store store;
  auto v = [&](const char *s) { return Value(SK_GEN, SORT_H, s, store); };
  // The suffix decides before the number does: "2000" precedes "0.5k" although 2000 is more than
  // 500. Lower-case m is no suffix, so "1m" counts as plain 1 and precedes "3".
  const char *ordered[] = {"x", "nan", "1m", "3", "2000", "0.5k", "2K", "999K", "1M", "1G", "1T", "1P", "1E", "1Z", "1Y"};
  for (size_t i = 0; i + 1 < std::size(ordered); i++)
    EXPECT_LT(sort_kval_compare(SK_GEN, v(ordered[i]), v(ordered[i + 1])), 0) << ordered[i];
  EXPECT_EQ(sort_kval_compare(SK_GEN, v("1k"), v("1K")), 0);
  EXPECT_EQ(sort_kval_compare(SK_GEN, v("1m"), v("1")), 0);
}

TEST(SortValues, Months) {
  sort_text_store store;
  auto v = [&](const char *s) { return Value(SK_MONTH, SORT_MON, s, store); };
  // Unknown names come before January. Case, a leading blank and text after the name make no
  // difference, as " FEB" and "mar 1" show.
  const char *ordered[] = {"xyz", "jan", " FEB", "mar 1", "Apr", "May", "jun", "Jul", "aug", "Sep", "oct", "Nov", "dec"};
  for (size_t i = 0; i + 1 < std::size(ordered); i++)
    EXPECT_LT(sort_kval_compare(SK_MONTH, v(ordered[i]), v(ordered[i + 1])), 0) << ordered[i];
  EXPECT_EQ(sort_kval_compare(SK_MONTH, v("foo"), v("")), 0);
  EXPECT_EQ(sort_kval_compare(SK_MONTH, v("Jan"), v("JAN")), 0);
}

// Texts order as strcmp orders them, whatever their lengths.
TEST(SortValues, TextsOrderAsStrcmp) {
  sort_text_store store;
  std::mt19937 rnd(11);
  // The bytes around 0x80 catch a signed comparison, since strcmp ranks 0x7f below 0x80 and 0xff.
  // So few symbols also make shared prefixes and duplicates likely.
  const char alphabet[] = "ab\x7f\x80\xff ";
  std::vector<std::string> texts;
  for (int i = 0; i < 400; i++) {
    std::string s;
    size_t len = rnd() % 14;
    for (size_t j = 0; j < len; j++) s += alphabet[rnd() % (sizeof alphabet - 1)];
    texts.push_back(s);
  }
  std::vector<sort_kval_t> vals;
  for (auto &t : texts) vals.push_back(Value(SK_TEXT, 0, t, store));
  // Every pair is tried in both orders, and each text against itself, so a result that is not
  // mirrored when the operands swap also fails.
  for (size_t i = 0; i < texts.size(); i++)
    for (size_t j = 0; j < texts.size(); j++)
      ASSERT_EQ(Sign(sort_kval_compare(SK_TEXT, vals[i], vals[j])), Sign(strcmp(texts[i].c_str(), texts[j].c_str())))
          << "[" << texts[i] << "] [" << texts[j] << "]";
}

TEST(SortValues, KindsFromFlags) {
  EXPECT_EQ(sort_kind_of(0, true), SK_TEXT);
  EXPECT_EQ(sort_kind_of(SORT_R | SORT_B | SORT_D, true), SK_TEXT);
  EXPECT_EQ(sort_kind_of(0, false), SK_COLL);
  EXPECT_EQ(sort_kind_of(SORT_N, true), SK_NUM);
  EXPECT_EQ(sort_kind_of(SORT_G, true), SK_GEN);
  EXPECT_EQ(sort_kind_of(SORT_H, true), SK_GEN);
  EXPECT_EQ(sort_kind_of(SORT_MON, true), SK_MONTH);
  EXPECT_EQ(sort_kind_of(SORT_V, true), SK_BAD);
  // SORT_N does not combine with another value type, while SORT_G and SORT_H together still give
  // SK_GEN.
  EXPECT_EQ(sort_kind_of(SORT_N | SORT_G, true), SK_BAD);
  EXPECT_EQ(sort_kind_of(SORT_G | SORT_H, true), SK_GEN);
  EXPECT_EQ(sort_kind_of(SORT_H | SORT_N, true), SK_BAD);
  EXPECT_EQ(sort_kind_of(SORT_N | SORT_MON, true), SK_BAD);
}

}  // namespace
