// Hexadecimal digits, encoding and decoding: sizes asked for, too-small
// buffers, odd lengths, bad digits, either case, and the NUL option.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libpal/string/str_hex.h"

namespace {

TEST(StrHex, DigitValues) {
  const struct {
    int ch, val;
  } rows[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {' ', -1}, {0xB0, -1}, {-48, -1}};
  for (auto &r : rows) EXPECT_EQ(str_hex_val(r.ch), r.val) << r.ch;
}

TEST(StrHex, EncodeSizesAndBounds) {
  const unsigned char data[] = {0x00, 0xAB, 0x7f};
  EXPECT_EQ(str_hex_encode(data, 3, nullptr, 0), 7);
  char out[8];
  EXPECT_EQ(str_hex_encode(data, 3, out, 6), -1);
  EXPECT_EQ(str_hex_encode(data, 3, out, 7), 6);
  EXPECT_STREQ(out, "00ab7f");
  EXPECT_EQ(str_hex_encode("Hi", -1, out, sizeof out), 4);
  EXPECT_STREQ(out, "4869");
  EXPECT_FALSE(str_hex_encode_buf(data, 3, out, 4));
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(str_hex_encode_buf(data, 0, out, 1));
  EXPECT_STREQ(out, "");
}

TEST(StrHex, DecodeRules) {
  unsigned char out[8];
  EXPECT_EQ(str_hex_decode("00aB7F", 0, nullptr, 0), 3);
  EXPECT_EQ(str_hex_decode("00aB7F", 1, nullptr, 0), 4);
  EXPECT_EQ(str_hex_decode("00aB7F", 0, out, sizeof out), 3);
  EXPECT_EQ(memcmp(out, "\x00\xab\x7f", 3), 0);
  EXPECT_EQ(str_hex_decode("414", 0, out, sizeof out), -1);      // odd length
  EXPECT_EQ(str_hex_decode("4g", 0, out, sizeof out), -1);       // not a digit
  EXPECT_EQ(str_hex_decode("4142", 1, out, 2), -1);              // no room for the NUL
  EXPECT_EQ(str_hex_decode("4142", 1, out, 3), 2);
  EXPECT_STREQ(reinterpret_cast<char *>(out), "AB");
}

}  // namespace
