// The value2_t helpers: integer text in and out, widening reads, negation and
// the refusal of types they do not handle.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "libpal/value/value2.h"

// The whole object is zeroed before the type is set, so a test starts from known bytes whichever
// member it reads. The caller then fills the member that belongs to the type.
static value2_t make(int type) {
  value2_t v;
  memset(&v, 0, sizeof v);
  v.type = type;
  return v;
}

TEST(Value2, IntegerTextInAndOut) {
  value2_t v = make(VALUE_TYPE_INT);
  char buf[32];
  EXPECT_EQ(value2_set_str(&v, "42"), 0);
  EXPECT_EQ(v.v.i, 42);
  EXPECT_EQ(value2_get_str(&v, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "42");
  EXPECT_EQ(value2_set_str(&v, " -7 "), 0);
  EXPECT_EQ(v.v.i, -7);

  int held = 5;
  value2_t p = make(VALUE_TYPE_INT_PTR);
  // Text for the pointer type goes through pi in both directions, so held must outlive p.
  p.v.pi = &held;
  EXPECT_EQ(value2_get_str(&p, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "5");
  EXPECT_EQ(value2_set_str(&p, "2147483647"), 0);
  EXPECT_EQ(held, INT_MAX);
}

TEST(Value2, BadIntegerTextIsRefusedAndKeepsTheValue) {
  value2_t v = make(VALUE_TYPE_INT);
  v.v.i = 3;
  // "12x" has a good prefix and "2147483648" is INT_MAX + 1. As the 3 survives every row, the
  // value may be stored only once the whole text has been checked.
  for (const char *bad : {"", "abc", "12x", "2147483648", "1 2"}) {
    EXPECT_EQ(value2_set_str(&v, bad), -1) << bad;
    EXPECT_EQ(v.v.i, 3) << bad;
  }
  EXPECT_EQ(value2_set_str(&v, nullptr), -1);
}

TEST(Value2, TextFormsRefuseOtherTypes) {
  value2_t v = make(VALUE_TYPE_DOUBLE);
  char buf[8];
  EXPECT_EQ(value2_set_str(&v, "1"), -1);
  EXPECT_EQ(value2_get_str(&v, buf, sizeof buf), -1);
  value2_t i = make(VALUE_TYPE_INT);
  i.v.i = 123456;
  // Six digits and the NUL need 7 bytes. buf has 8, so the refusal comes from the size passed, 4.
  EXPECT_EQ(value2_get_str(&i, buf, 4), -1);  // no room: refused, not cut
  EXPECT_STREQ(buf, "");
}

TEST(Value2, WideningReads) {
  value2_t s32 = make(VALUE_TYPE_S32);
  s32.v.s32 = -1;
  EXPECT_EQ(value2_get_u64(&s32), UINT64_MAX);  // sign-extended
  EXPECT_EQ(value2_get_i64(&s32), -1);
  EXPECT_EQ(value2_get_double(&s32), -1.0);
  value2_t u32 = make(VALUE_TYPE_U32);
  u32.v.u32 = 0xffffffffu;
  EXPECT_EQ(value2_get_u64(&u32), 0xffffffffull);
  EXPECT_EQ(value2_get_double(&u32), 4294967295.0);
  value2_t u64 = make(VALUE_TYPE_U64);
  u64.v.u64 = UINT64_MAX;
  EXPECT_EQ(value2_get_double(&u64), 18446744073709551615.0);
  value2_t d = make(VALUE_TYPE_DOUBLE);
  d.v.d = 7.9;
  EXPECT_EQ(value2_get_u64(&d), 7u);  // truncated toward zero
  d.v.d = -7.9;
  EXPECT_EQ(value2_get_i64(&d), -7);
  d.v.d = 1e300;
  EXPECT_EQ(value2_get_i64(&d), 0);  // out of range: no undefined conversion
  value2_t s64 = make(VALUE_TYPE_S64);
  s64.v.s64 = INT64_MIN;
  EXPECT_EQ(value2_get_i64(&s64), INT64_MIN);
}

TEST(Value2, WideningReadsRefuseOtherTypes) {
  value2_t v = make(VALUE_TYPE_STRING);
  // The refusal value is also a valid result: an S32 of -1 reads as the same number. A caller has
  // to check the type first.
  EXPECT_EQ(value2_get_u64(&v), (uint64_t)-1);
  EXPECT_EQ(value2_get_i64(&v), -1);
  EXPECT_EQ(value2_get_double(&v), -1.0);
  value2_t i = make(VALUE_TYPE_INT);
  EXPECT_EQ(value2_get_i64(&i), -1);
}

TEST(Value2, Minus) {
  value2_t v = make(VALUE_TYPE_S32);
  v.v.s32 = -5;
  // The result tells the sign before the call: -2 for a negative value, 0 otherwise, and -1 for a
  // refused type.
  EXPECT_EQ(value2_minus(&v), -2);
  EXPECT_EQ(v.v.s32, 5);
  EXPECT_EQ(value2_minus(&v), 0);
  EXPECT_EQ(v.v.s32, -5);
  // 2147483648 does not fit in 32 bits, so the value stays as it was while the result still says
  // negative.
  v.v.s32 = INT32_MIN;
  EXPECT_EQ(value2_minus(&v), -2);
  EXPECT_EQ(v.v.s32, INT32_MIN);

  value2_t s64 = make(VALUE_TYPE_S64);
  s64.v.s64 = 9;
  EXPECT_EQ(value2_minus(&s64), 0);
  EXPECT_EQ(s64.v.s64, -9);
  value2_t d = make(VALUE_TYPE_DOUBLE);
  d.v.d = -2.5;
  EXPECT_EQ(value2_minus(&d), -2);
  EXPECT_EQ(d.v.d, 2.5);
  value2_t u32 = make(VALUE_TYPE_U32);
  u32.v.u32 = 1;
  // Unsigned values wrap: 1 becomes 2^32 - 1, and the 64-bit 2 below becomes 2^64 - 2.
  EXPECT_EQ(value2_minus(&u32), 0);
  EXPECT_EQ(u32.v.u32, 0xffffffffu);
  value2_t u64 = make(VALUE_TYPE_U64);
  u64.v.u64 = 2;
  EXPECT_EQ(value2_minus(&u64), 0);
  EXPECT_EQ(u64.v.u64, UINT64_MAX - 1);
  value2_t i = make(VALUE_TYPE_INT);
  EXPECT_EQ(value2_minus(&i), -1);
}
