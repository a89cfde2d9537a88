// The CRC-16 that names threads: CRC-16/UMTS in a byte-exchanged register.
#include <gtest/gtest.h>

#include <cstring>

#include "libpal/hash/crc16.h"

namespace {

TEST(Crc16, CheckValues) {
  struct {
    const char *in;
    uint16_t want;
  } rows[] = {
      {"123456789", 0xE8FE},  // the catalogue check 0xFEE8, bytes exchanged
      {"abc", 0xDBCA},
      {"", 0x0000},
  };
  for (auto &r : rows) EXPECT_EQ(crc16_update(r.in, strlen(r.in), 0), r.want) << r.in;
}

TEST(Crc16, ContinuesFromARegister) {
  uint16_t reg = crc16_update("1234", 4, 0);
  EXPECT_EQ(crc16_update("56789", 5, reg), 0xE8FE);
  // A single byte 0x01 from 0 reads the table entry for 1.
  unsigned char one = 1;
  EXPECT_EQ(crc16_update(&one, 1, 0), 0x0580);
}

}  // namespace
