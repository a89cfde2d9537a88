// RC4 against published vectors and its keystream continuity; the xorshift
// and additive generators, random texts, GUID texts and their assertions.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "common/hex.h"
#include "libpal/hash/rc4.h"
#include "libpal/string/path.h"
#include "libpal/utils/pl_random.h"

namespace {

// The classic published RC4 examples.
TEST(Rc4, PublishedVectors) {
  const struct {
    const char *key, *plain, *cipher;
  } rows[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (auto &r : rows) {
    rc4_ctx_t c;
    rc4_set_key(&c, r.key, strlen(r.key));
    size_t n = strlen(r.plain);
    // Room for the longest plaintext, 14 bytes; the output has no terminator, so n goes along with
    // it.
    uint8_t out[64];
    rc4_crypt(&c, r.plain, out, n);
    EXPECT_EQ(hex(out, n), r.cipher) << r.key;
    // The first pass has moved the cipher state on. Setting the key again restarts the keystream,
    // and XOR with the same bytes undoes the encryption.
    rc4_set_key(&c, r.key, strlen(r.key));
    rc4_crypt(&c, out, out, n);  // in place, back to the plaintext
    EXPECT_EQ(std::string((char *)out, n), r.plain);
  }
}

TEST(Rc4, TwoCallsContinueOneKeystream) {
  rc4_ctx_t a, b;
  rc4_set_key(&a, "Key", 3);
  rc4_set_key(&b, "Key", 3);
  uint8_t one[9], two[9];
  rc4_crypt(&a, "Plaintext", one, 9);
  // The second call must go on at keystream byte 4; a restart there would change the last five
  // bytes.
  rc4_crypt(&b, "Plai", two, 4);
  rc4_crypt(&b, "ntext", two + 4, 5);
  EXPECT_EQ(hex(one, 9), hex(two, 9));
}

TEST(Random, GeneratorsFromKnownSeeds) {
  pl_xorshift32_seed(2);
  // This is the 13/17/5 xorshift step from state 1: 1 ^ 1<<13 = 8193, the right shift adds
  // nothing, and 8193 ^ 8193<<5 = 270369. State 2 would give 540738.
  EXPECT_EQ(pl_xorshift32(), 270369u);
  pl_random_seed(1);
  long first = pl_random();
  pl_random_seed(1);
  EXPECT_EQ(pl_random(), first);
  EXPECT_GE(first, 0);
  for (int i = 0; i < 1000; i++) {
    uint32_t v = pl_rand_range(10, 20);
    EXPECT_TRUE(v >= 10 && v < 20) << v;
  }
}

TEST(Random, Texts) {
  char buf[8] = "xxxxxxx";
  pl_rand_str(buf, 1);
  EXPECT_STREQ(buf, "xxxxxxx");  // too short: untouched
  // The size counts the terminator, so 2 leaves room for one character.
  pl_rand_str(buf, 2);
  EXPECT_EQ(strlen(buf), 1u);
  EXPECT_TRUE(isalnum((unsigned char)buf[0]));
  pl_rand_hex_str(buf, 8);
  EXPECT_EQ(strspn(buf, "0123456789abcdef"), 7u);
  // Three characters must cover three classes, one each; repeated because a single random draw
  // could pass by luck.
  for (int i = 0; i < 50; i++) {
    char t[4];
    ASSERT_NE(pl_rand_str2(t, 4, nullptr, 7), nullptr);
    std::string s = t;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NE(s.find_first_of("0123456789"), std::string::npos) << s;
    EXPECT_NE(s.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << s;
    EXPECT_NE(s.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << s;
  }
  char e[6];
  ASSERT_NE(pl_rand_str2(e, 6, "#!", 1), nullptr);
  EXPECT_NE(std::string(e).find_first_of("#!"), std::string::npos);
  EXPECT_EQ(pl_rand_str2(e, 1, nullptr, 1), nullptr);
}

TEST(Guid, TextForm) {
  // The bytes are stored low byte first, in the last groups too: 78 56 34 12 prints as 12345678,
  // and 23 01 as 0123.
  const uint8_t g[16] = {0x78, 0x56, 0x34, 0x12, 0xcd, 0xab, 0x01, 0xef, 0x23, 0x01,
                         0x67, 0x45, 0xab, 0x89, 0xef, 0xcd};
  char text[PL_GUID_MAX_STR];
  EXPECT_STREQ(guid_fmt_str(g, text, sizeof text), "{12345678-ABCD-EF01-0123-456789ABCDEF}");
  char a[PL_GUID_MAX_STR];
  guid_get_str(a, sizeof a);
  // 32 digits, 4 hyphens and 2 braces.
  EXPECT_EQ(strlen(a), 38u);
  char path[4096];
  EXPECT_EQ(strlen(path_make_unique_name("dir/file.txt", path)), 38u);
  EXPECT_EQ(path[0], '{');
}

TEST(GuidDeath, ShortBuffersEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint8_t g[16] = {};
  // One byte more than the 38 characters, so the text would just fit, yet this size must be
  // refused.
  char text[39];
  EXPECT_DEATH(guid_fmt_str(g, text, sizeof text), "");
  EXPECT_DEATH(guid_get_buf(g, 15), "");
}

}  // namespace
