// Integer formatters: plain text, thousands separators, buffers that are too
// small, and the keep-the-last-digits rule of the unsigned formatter.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/capture.h"
#include "libpal/string/str_num.h"

namespace {

// Checks how integers become decimal text, through calls that return the text directly and calls
// that fill a caller's buffer. The two buffer formatters differ when space runs out: the signed
// one returns nullptr, logs the sizes and leaves an empty text, while the unsigned one keeps the
// tail that fits and returns its length. Tables cover the usual values and the type limits, and
// small arrays of exact size cover the edges.
TEST(StrNumFmt, Itoa) {
  EXPECT_STREQ(str_itoa_s(0), "0");
  EXPECT_STREQ(str_itoa_s(-5), "-5");
  EXPECT_STREQ(str_itoa_s(INT_MIN), "-2147483648");
  EXPECT_STREQ(str_itoa_s(INT_MAX), "2147483647");
}

TEST(StrNumFmt, Comma) {
  struct {
    int64_t v;
    const char *want;
  } rows[] = {
      {-123456, "-123,456"}, {1234567, "1,234,567"}, {999, "999"},       {1000, "1,000"},
      {0, "0"},              {-1, "-1"},             {-100, "-100"},     {-1000, "-1,000"},
      {INT64_MAX, "9,223,372,036,854,775,807"},      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (auto &r : rows) {
    char buf[32];
    EXPECT_EQ(str_i64_fmt_comma(r.v, buf, sizeof buf), buf);
    EXPECT_STREQ(buf, r.want);
    EXPECT_STREQ(str_i64_fmt_comma_s(r.v), r.want);
  }
}

TEST(StrNumFmt, CommaBufferTooSmall) {
  char buf[10];
  EXPECT_EQ(str_i64_fmt_comma(1234567, buf, 10), buf);  // 9 characters fit exactly
  EXPECT_STREQ(buf, "1,234,567");
  // The capture has to exist before the failing call, because the message is read from it
  // afterwards. 1234567 takes 7 digits, 2 commas and a NUL, hence need_size=10.
  FdCapture cap;
  EXPECT_EQ(str_i64_fmt_comma(1234567, buf, 8), nullptr);  // digits fit, separators do not
  EXPECT_NE(cap.Text().find("need_size=10 buf_size=8"), std::string::npos);
  EXPECT_STREQ(buf, "");
}

TEST(StrNumFmt, Unsigned) {
  struct {
    uint64_t v;
    size_t size;
    int commas;
    const char *want;
  } rows[] = {
      {1234567, 6, 1, "4,567"},  // the last 5 characters
      {1234567, 32, 1, "1,234,567"},
      {1234567, 32, 0, "1234567"},
      {1234567, 5, 0, "4567"},
      {1234567, 8, 0, "1234567"},
      {0, 2, 1, "0"},
      {UINT64_MAX, 32, 1, "18,446,744,073,709,551,615"},
      {UINT64_MAX, 21, 0, "18446744073709551615"},
  };
  for (auto &r : rows) {
    char buf[32];
    // The call is told r.size, not the 32 bytes of buf. For {1234567, 6, 1} one byte goes to the
    // NUL, so 5 characters of "1,234,567" remain and 5 is returned.
    EXPECT_EQ(str_u64_fmt(r.v, buf, r.size, r.commas), static_cast<int>(strlen(r.want))) << r.v << " " << r.size;
    EXPECT_STREQ(buf, r.want);
  }
  // With size 1 the result is 0 and not even a NUL is written, so a caller cannot read the buffer
  // as a text afterwards.
  char one[1] = {'x'};
  EXPECT_EQ(str_u64_fmt(5, one, 1, 0), 0);
  EXPECT_EQ(one[0], 'x');  // nothing stored
}

}  // namespace
