// Hex-dump lines and C array texts.
#include <gtest/gtest.h>

#include <string>

#include "libpal/memory/mem_alloc_dump.h"
#include "libpal/memory/os_malloc.h"

namespace {

// Compares hex-dump lines and C array texts with exact expected strings. This helper returns one
// dump line as a string and can hand out the offset of the following line, which the tests use to
// step through a block. The whole-block test is built on it: the dump of a block must equal its
// single lines joined together. Texts returned by the two _str functions belong to the caller and
// are released with os_free.
std::string line_of(const void *data, size_t len, size_t off, size_t *next = nullptr) {
  char buf[256];
  size_t r = mem_hexdump_line(data, len, off, buf, sizeof buf);
  if (next) *next = r;
  return buf;
}

TEST(MemHexdump, ShortLine) {
  const unsigned char d[] = {0x41, 0x42, 0x0a};
  size_t next = 0;
  std::string got = line_of(d, 3, 0, &next);
  // Offset field, three byte columns, spaces up to column 60, then the text.
  std::string want = "00000000  41 42 0a" + std::string(60 - 18, ' ') + "|AB.|\n";
  EXPECT_EQ(got, want);
  EXPECT_EQ(next, 3u);
  // At the end of the data the result is 0 and the buffer is not needed, so null with size 0 is
  // accepted.
  EXPECT_EQ(mem_hexdump_line(d, 3, 3, nullptr, 0), 0u);  // offset at the end
}

TEST(MemHexdump, FullLinesAndOffsets) {
  unsigned char d[20];
  for (int i = 0; i < 20; i++) d[i] = static_cast<unsigned char>(0x1e + i);  // 0x1e..0x31
  size_t next = 0;
  // A full line holds 16 bytes with a wider gap after the eighth. The data starts at 0x1e, so two
  // dots come before the space, the first printable character.
  EXPECT_EQ(line_of(d, 20, 0, &next),
            "00000000  1e 1f 20 21 22 23 24 25  26 27 28 29 2a 2b 2c 2d  |.. !\"#$%&'()*+,-|\n");
  EXPECT_EQ(next, 16u);
  EXPECT_EQ(line_of(d, 20, 16, &next), "00000010  2e 2f 30 31" + std::string(60 - 21, ' ') + "|./01|\n");
  EXPECT_EQ(next, 20u);
  // The printable range ends at 0x7e: the tilde appears as itself and the three bytes above it as
  // dots.
  const unsigned char hi[] = {0x7e, 0x7f, 0x80, 0xff};
  EXPECT_EQ(line_of(hi, 4, 0), "00000000  7e 7f 80 ff" + std::string(60 - 21, ' ') + "|~...|\n");
}

TEST(MemHexdump, SmallBufferFails) {
  const unsigned char d[] = {1, 2, 3};
  // Forty bytes cannot hold a line whose text part starts at column 60. The preset "x" proves that
  // the failing call empties the buffer and leaves no partial line.
  char buf[40] = "x";
  EXPECT_EQ(mem_hexdump_line(d, 3, 0, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
}

TEST(MemHexdump, WholeBlock) {
  unsigned char d[17];
  for (int i = 0; i < 17; i++) d[i] = static_cast<unsigned char>('a' + i);
  char *s = mem_hexdump_str(d, 17);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s), line_of(d, 17, 0) + line_of(d, 17, 16));
  os_free(s);
  // An empty block gives an allocated empty text, not null, so it still has to be freed.
  s = mem_hexdump_str(d, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "");
  os_free(s);
}

TEST(MemCArray, Rows) {
  unsigned char d[17];
  for (int i = 0; i < 17; i++) d[i] = static_cast<unsigned char>(i);
  struct {
    size_t len;
    const char *want;
  } rows[] = {
      {1, "uint8_t buf[1] = {\n    0x00\n};\n"},
      {16,
       "uint8_t buf[16] = {\n    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, "
       "0x0d, 0x0e, 0x0f\n};\n"},
      {17,
       "uint8_t buf[17] = {\n    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, "
       "0x0d, 0x0e, 0x0f, \n    0x10\n};\n"},
  };
  // The rows cover both sides of the line break: 16 values fill one line, and the 17th moves to a
  // second one, leaving comma and space at the end of the first.
  for (auto &r : rows) {
    char *s = mem_c_array_str(d, r.len, "buf");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, r.want) << r.len;
    os_free(s);
  }
  // Unlike the hex dump, a C array of length 0 is refused with null.
  EXPECT_EQ(mem_c_array_str(d, 0, "buf"), nullptr);
}

}  // namespace
