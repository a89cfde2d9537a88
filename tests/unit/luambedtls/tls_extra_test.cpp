// The additions beside mbed TLS: the default random source, the raw PKCS #1
// v1.5 functions (round trips, agreement with the library's own v1.5 forms,
// size and padding failures) and the ciphersuite listing.
#include <gtest/gtest.h>
#include <mbedtls/rsa.h>
#include <mbedtls/ssl.h>

#include <cstring>
#include <vector>

#include "common/log_hook.h"
#include "liblue2/luambedtls/tls_extra.h"

namespace {

class Rsa : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mbedtls_rsa_init(&ctx_, MBEDTLS_RSA_PKCS_V15, 0);
    ASSERT_EQ(mbedtls_rsa_gen_key(&ctx_, rsa_default_rng, nullptr, 1024, 65537), 0);
  }
  static void TearDownTestSuite() { mbedtls_rsa_free(&ctx_); }
  static mbedtls_rsa_context ctx_;
  static constexpr size_t k = 128;
};
mbedtls_rsa_context Rsa::ctx_;

TEST(DefaultRng, FillsLongRequestsWithFreshBytes) {
  std::vector<unsigned char> a(5000, 0), b(5000, 0);
  ASSERT_EQ(rsa_default_rng(nullptr, a.data(), a.size()), 0);
  ASSERT_EQ(rsa_default_rng(nullptr, b.data(), b.size()), 0);
  EXPECT_NE(a, b);
  size_t zeros = 0;
  for (unsigned char c : a) zeros += c == 0;
  EXPECT_LT(zeros, 100u);  // about 20 expected
}

TEST_F(Rsa, RoundTripsBothWays) {
  const unsigned char msg[] = "a message of the caller";
  for (size_t mlen : {(size_t)0, sizeof msg, k - 11}) {
    std::vector<unsigned char> m(mlen, 0x5a);
    if (mlen == sizeof msg) memcpy(m.data(), msg, mlen);
    unsigned char c[k], back[k];
    size_t clen = k, blen = k;
    ASSERT_EQ(rsa_pkcs1_public_encrypt(&ctx_, c, &clen, m.data(), mlen), 0);
    EXPECT_EQ(clen, k);
    ASSERT_EQ(rsa_pkcs1_private_decrypt(&ctx_, back, &blen, c, clen), 0);
    EXPECT_EQ(std::vector<unsigned char>(back, back + blen), m);
    clen = k;
    blen = k;
    ASSERT_EQ(rsa_pkcs1_private_encrypt(&ctx_, c, &clen, m.data(), mlen), 0);
    ASSERT_EQ(rsa_pkcs1_public_decrypt(&ctx_, back, &blen, c, clen), 0);
    EXPECT_EQ(std::vector<unsigned char>(back, back + blen), m);
  }
}

// The blocks are the standard's: the library's own v1.5 decryption reads the
// type 2 block, and its v1.5 signature over raw data is the type 1 block.
TEST_F(Rsa, AgreesWithTheLibrarysPaddings) {
  const unsigned char msg[] = "0123456789abcdef";
  unsigned char c[k], back[k], sig[k];
  size_t clen = k, blen = 0;
  ASSERT_EQ(rsa_pkcs1_public_encrypt(&ctx_, c, &clen, msg, 16), 0);
  ASSERT_EQ(mbedtls_rsa_pkcs1_decrypt(&ctx_, rsa_default_rng, nullptr, MBEDTLS_RSA_PRIVATE, &blen, c, back, k), 0);
  EXPECT_EQ(blen, 16u);
  EXPECT_EQ(memcmp(back, msg, 16), 0);
  clen = k;
  ASSERT_EQ(rsa_pkcs1_private_encrypt(&ctx_, c, &clen, msg, 16), 0);
  ASSERT_EQ(mbedtls_rsa_rsassa_pkcs1_v15_sign(&ctx_, rsa_default_rng, nullptr, MBEDTLS_RSA_PRIVATE, MBEDTLS_MD_NONE, 16, msg, sig), 0);
  EXPECT_EQ(memcmp(c, sig, k), 0);
}

TEST_F(Rsa, SizeAndPaddingFailures) {
  unsigned char m[k] = {0}, c[k + 1], back[k];
  size_t small = k - 1, clen = k, blen = k;
  EXPECT_EQ(rsa_pkcs1_public_encrypt(&ctx_, c, &clen, m, k - 10), -1);   // too long for 11 bytes of framing
  EXPECT_EQ(rsa_pkcs1_private_encrypt(&ctx_, c, &small, m, 4), -1);      // capacity below k
  ASSERT_EQ(rsa_pkcs1_public_encrypt(&ctx_, c, &clen, m, 4), 0);
  EXPECT_EQ(rsa_pkcs1_private_decrypt(&ctx_, back, &small, c, k), -1);  // capacity below k
  EXPECT_EQ(rsa_pkcs1_private_decrypt(&ctx_, back, &blen, c, k + 1), -1);  // input longer than k
  // Undoing an operation with the wrong key half yields no valid block.
  EXPECT_EQ(rsa_pkcs1_public_decrypt(&ctx_, back, &blen, c, k), -1);
  clen = k;
  ASSERT_EQ(rsa_pkcs1_private_encrypt(&ctx_, c, &clen, m, 4), 0);
  EXPECT_EQ(rsa_pkcs1_private_decrypt(&ctx_, back, &blen, c, k), -1);
}

// One "[name]" line at level dbg under "tag" for each suite of the library.
TEST(Ciphersuites, DumpLogsEverySuite) {
  LogHook hook;
  mbedtls_ssl_ciphersuite_dump();
  size_t n = 0;
  for (const int *id = mbedtls_ssl_list_ciphersuites(); *id != 0; id++) n++;
  ASSERT_GT(n, 10u);
  ASSERT_EQ(hook.calls().size(), n);
  for (const LogCall &c : hook.calls()) {
    EXPECT_EQ(c.level, LOG_LV_DBG);
    EXPECT_EQ(c.tag, "tag");
    EXPECT_EQ(c.text.front(), '[');
    EXPECT_EQ(c.text.substr(c.text.size() - 2), "]\n");
  }
  EXPECT_TRUE(hook.Has(LOG_LV_DBG, "tag", "[TLS-ECDHE-RSA-WITH-AES-128-GCM-SHA256]\n"));
}

}  // namespace
