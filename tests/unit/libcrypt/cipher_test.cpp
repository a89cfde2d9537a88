// The cipher wrapper: the published single-block vectors of AES (FIPS-197)
// and SM4 (the standard's example, also after a million rounds), padding
// and unpadding by type, name lookup, SM4-CBC round trips, bad lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/hex.h"
#include "libcrypt/aes.h"
#include "libcrypt/cipher.h"
#include "libcrypt/sm4.h"
#include "libpal/memory/os_malloc.h"

namespace {

std::vector<uint8_t> unhex(const std::string &h) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i + 1 < h.size(); i += 2) v.push_back((uint8_t)std::stoi(h.substr(i, 2), nullptr, 16));
  return v;
}

TEST(Aes, Fips197Vectors) {
  const struct {
    const char *key, *cipher;
  } rows[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  auto plain = unhex("00112233445566778899aabbccddeeff");
  for (auto &r : rows) {
    auto key = unhex(r.key);
    aes_key_t e, d;
    ASSERT_EQ(aes_encrypt_key(key.data(), (int)key.size(), &e), 0);
    ASSERT_EQ(aes_decrypt_key(key.data(), (int)key.size() * 8, &d), 0);  // sizes in bits too
    uint8_t out[16], back[16];
    aes_encrypt_block(&e, plain.data(), out);
    EXPECT_EQ(hex(out, 16), r.cipher) << r.key;
    aes_decrypt_block(&d, out, back);
    EXPECT_EQ(hex(back, 16), hex(plain.data(), 16));
  }
  aes_key_t k;
  EXPECT_EQ(aes_encrypt_key(plain.data(), 20, &k), 1);
}

TEST(Sm4, StandardExample) {
  auto key = unhex("0123456789abcdeffedcba9876543210");
  sm4_key_t e, d;
  sm4_set_key(key.data(), &e, &d);
  uint8_t block[16], back[16];
  sm4_crypt_block(&e, key.data(), block);
  EXPECT_EQ(hex(block, 16), "681edf34d206965e86b3e94f536e4246");
  sm4_crypt_block(&d, block, back);
  EXPECT_EQ(hex(back, 16), hex(key.data(), 16));
  // The standard's second example: the same block encrypted a million times.
  memcpy(block, key.data(), 16);
  for (int i = 0; i < 1000000; i++) sm4_crypt_block(&e, block, block);
  EXPECT_EQ(hex(block, 16), "595298c7c6fd271f0402f804c33d3f66");
}

TEST(Cipher, TypesByNameAndQueries) {
  cipher_ctx_t *c = cipher_init_by_name("AES_256_ECB");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, CIPHER_AES_256_ECB);
  cipher_free(c);
  EXPECT_EQ(cipher_init_by_name("des"), nullptr);
  EXPECT_EQ(cipher_init(9), nullptr);
  EXPECT_STREQ(cipher_type_name(CIPHER_SM4), "sm4");
  EXPECT_STREQ(cipher_type_name(7), "");
  EXPECT_EQ(cipher_block_size(CIPHER_RC4), 0);
  EXPECT_EQ(cipher_block_size_by_name("Sm4"), 16);
  EXPECT_EQ(cipher_block_size_by_name("x"), 0);
}

// Padding to whole blocks (a whole block when already whole), RC4 padded to
// 16 too, and the round trip of each type.
TEST(Cipher, PaddedRoundTrips) {
  const struct {
    const char *name;
    size_t in, out;
  } rows[] = {
      {"aes_128_ecb", 16, 32}, {"aes_256_ecb", 1, 16}, {"sm4", 5, 16}, {"sm4", 31, 32}, {"rc4", 3, 16},
  };
  const char key[33] = "0123456789abcdef0123456789abcdef";
  for (auto &r : rows) {
    cipher_ctx_t *c = cipher_init_by_name(r.name);
    ASSERT_EQ(cipher_set_key(c, key), 0);
    std::string plain(r.in, 'p');
    size_t n = 0;
    auto *enc = static_cast<uint8_t *>(encipher_alloc(c, plain.data(), plain.size(), &n));
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(n, r.out) << r.name;
    ASSERT_EQ(cipher_set_key(c, key), 0);  // RC4 starts its keystream again
    size_t m = 0;
    auto *dec = static_cast<uint8_t *>(decipher_alloc(c, enc, n, &m));
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(std::string((char *)dec, m), plain) << r.name;
    if (std::string(r.name) == "sm4" && r.in == 5) {
      for (size_t i = 5; i < 16; i++) EXPECT_EQ(dec[i], 0x0B);
    }
    os_free(enc);
    os_free(dec);
    cipher_free(c);
  }
}

TEST(Cipher, BadCiphertextIsRefused) {
  cipher_ctx_t *c = cipher_init(CIPHER_SM4);
  cipher_set_key(c, "0123456789abcdef");
  uint8_t junk[32] = {};
  size_t m = 99;
  EXPECT_EQ(decipher_alloc(c, junk, 15, &m), nullptr);
  EXPECT_EQ(m, 0u);
  EXPECT_EQ(decipher_alloc(c, junk, 0, &m), nullptr);
  // A last byte above the block size is no pad count.
  uint8_t block[16];
  memset(block, 0x20, sizeof block);
  cipher_encrypt(c, block, block, 16);
  EXPECT_EQ(decipher_alloc(c, block, 16, &m), nullptr);
  EXPECT_EQ(encipher_alloc(c, junk, 0, &m), nullptr);
  cipher_free(c);
}

TEST(Cipher, Sm4CbcRoundTripAndChaining) {
  cipher_ctx_t *c = cipher_init(CIPHER_SM4);
  cipher_set_key(c, "0123456789abcdef");
  uint8_t iv[16] = {}, iv2[16] = {};
  uint8_t plain[48], enc[48], back[48];
  memset(plain, 'A', sizeof plain);  // equal blocks: CBC must still differ block to block
  sm4_cbc(c, 1, sizeof plain, iv, plain, enc);
  EXPECT_NE(memcmp(enc, enc + 16, 16), 0);
  sm4_cbc(c, 0, sizeof enc, iv2, enc, back);
  EXPECT_EQ(memcmp(back, plain, sizeof plain), 0);
  EXPECT_EQ(memcmp(iv, iv2, 16), 0);  // both IVs moved to the last ciphertext block
  cipher_free(c);
}

}  // namespace
