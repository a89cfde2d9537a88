// CRC-8/32/64, MD5 and SM3 against their published check values and test
// vectors, the incremental forms against one-call forms, whole files and the
// context text round trip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "common/hex.h"
#include "libpal/hash/crc.h"
#include "libpal/hash/md5.h"
#include "libpal/hash/sm3.h"

namespace {

TEST(Crc, CheckValues) {
  struct {
    const char *in;
    uint8_t c8;
    uint32_t c32;
    uint64_t c64;
  } rows[] = {
      {"123456789", 0xF4, 0xCBF43926u, 0xE9C6D914C4B8D9CAull},
      {"abc", 0x5F, 0x352441C2u, 0x4431BB39B27363A7ull},
      {"", 0x00, 0x00000000u, 0},
  };
  for (auto &r : rows) {
    size_t n = strlen(r.in);
    EXPECT_EQ(hash_crc8(r.in, n, 0), r.c8) << r.in;
    EXPECT_EQ(crc32_update(r.in, n, 0), r.c32) << r.in;
    EXPECT_EQ(crc64_update(r.in, n, 0), r.c64) << r.in;
  }
  EXPECT_EQ(hash_crc8(nullptr, 3, 0), 0);
  EXPECT_STREQ(crc32_str("abc", 3), "352441c2");
}

// The eight-byte steps of the CRC-32 agree with byte steps at every split.
TEST(Crc, ContinuesAcrossAnySplit) {
  std::string data;
  for (int i = 0; i < 100; i++) data += (char)(i * 37 + 11);
  uint32_t whole = crc32_update(data.data(), data.size(), 0);
  for (size_t cut = 0; cut <= data.size(); cut++) {
    uint32_t c = crc32_update(data.data(), cut, 0);
    EXPECT_EQ(crc32_update(data.data() + cut, data.size() - cut, c), whole) << cut;
  }
  EXPECT_EQ(crc32_update("bc", 2, crc32_update("a", 1, 0)), 0x352441C2u);
}

TEST(Md5, Rfc1321Vectors) {
  const struct {
    const char *in, *want;
  } rows[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (auto &r : rows) {
    uint8_t d[16];
    md5_buf(r.in, strlen(r.in), d);
    EXPECT_EQ(hex(d, 16), r.want) << r.in;
    char text[33];
    EXPECT_STREQ(md5_str_hex(r.in, text), *r.in ? r.want : "");  // an empty text gives ""
  }
}

TEST(Sm3, StandardExamples) {
  std::string abcd;
  for (int i = 0; i < 16; i++) abcd += "abcd";
  const struct {
    std::string in;
    const char *want;
  } rows[] = {
      {"abc", "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
      {abcd, "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732"},
  };
  for (auto &r : rows) {
    uint8_t d[32];
    sm3_buf(r.in.data(), r.in.size(), d);
    EXPECT_EQ(hex(d, 32), r.want) << r.in;
    // Fed a byte at a time the incremental form gives the same digest.
    sm3_ctx_t c;
    sm3_init(&c);
    for (char ch : r.in) sm3_update(&c, &ch, 1);
    sm3_update(&c, "", 0);
    sm3_final(&c, d);
    EXPECT_EQ(hex(d, 32), r.want) << r.in;
  }
}

// A context saved after three bytes and loaded into a fresh one continues to
// the digest of the uninterrupted run; a wrong field count is refused.
TEST(DigestContext, SaveAndLoadContinue) {
  const char *msg = "abcdefghijklmnopqrstuvwxyz";
  char text[1024];
  md5_ctx_t m;
  md5_init(&m);
  md5_update(&m, msg, 3);
  md5_ctx_save(&m, text, sizeof text);
  std::string saved = text;
  EXPECT_EQ(std::count(saved.begin(), saved.end(), ','), 69);
  EXPECT_EQ(saved.substr(0, 36), "67452301,efcdab89,98badcfe,10325476,");
  md5_ctx_t m2;
  ASSERT_EQ(md5_ctx_load(&m2, text), 0);
  md5_update(&m2, msg + 3, strlen(msg) - 3);
  uint8_t d[16];
  md5_final(&m2, d);
  EXPECT_EQ(hex(d, 16), "c3fcd3d76192e4007dfb496cca67e13b");
  EXPECT_EQ(md5_ctx_load(&m2, saved.substr(0, saved.rfind(',')).c_str()), -1);  // 69 fields

  sm3_ctx_t s, s2;
  sm3_init(&s);
  sm3_update(&s, "a", 1);
  sm3_ctx_save(&s, text, sizeof text);
  saved = text;
  EXPECT_EQ(std::count(saved.begin(), saved.end(), ','), 73);
  ASSERT_EQ(sm3_ctx_load(&s2, text), 0);
  sm3_update(&s2, "bc", 2);
  uint8_t e[32];
  sm3_final(&s2, e);
  EXPECT_EQ(hex(e, 32), "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
  EXPECT_EQ(sm3_ctx_load(&s2, (saved + ",0").c_str()), -1);  // 75 fields
}

// Files across the 2 MiB block size; a missing file fails with "" out.
TEST(DigestFile, WholeFilesAndFailures) {
  char path[] = "/tmp/qx_digest_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string data((2u << 20) + 1000, 'x');
  for (size_t i = 0; i < data.size(); i += 4093) data[i] = (char)i;
  ASSERT_EQ(write(fd, data.data(), data.size()), (ssize_t)data.size());
  close(fd);
  uint8_t want[16], got[16];
  md5_buf(data.data(), data.size(), want);
  ASSERT_EQ(md5_file(path, got), 0);
  EXPECT_EQ(hex(got, 16), hex(want, 16));
  char text[33];
  ASSERT_EQ(md5_file_hex(path, text), 0);
  EXPECT_EQ(text, hex(want, 16));
  uint32_t crc = 0;
  ASSERT_EQ(crc32_file(path, &crc), 0);
  EXPECT_EQ(crc, crc32_update(data.data(), data.size(), 0));
  unlink(path);
  EXPECT_EQ(md5_file_hex(path, text), -1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(crc32_file(path, &crc), -1);
}

}  // namespace
