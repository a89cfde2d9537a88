// Raw RSA with PKCS #1 v1.5 padding: type 2 (random non-zero padding) for
// public-key encryption, type 1 (0xFF padding) for private-key encryption.
#include <mbedtls/bignum.h>
#include <mbedtls/platform_util.h>

#include <cstring>

#include "liblue2/luambedtls/tls_extra.h"

namespace {

// Encryption builds a padded block in a stack buffer and runs the RSA operation on it; decryption
// runs the operation first and then strips the padding. The four public functions only choose the
// key half through `priv`, which also fixes the block type, so each encrypt form is undone by the
// decrypt form of the other key half. `*olen` carries the capacity in and the length out, and
// keeps its value on failure.
constexpr size_t kMaxK = MBEDTLS_MPI_MAX_SIZE;

// 0x00, type, padding, 0x00, message into em[k].
int pad(unsigned char *em, size_t k, int type, const unsigned char *msg, size_t mlen) {
  // Needs mlen <= k - 11, which encrypt() checks, so at least 8 padding bytes result. With k = 256
  // and mlen = 32, plen is 221, the separator sits at 223 and the message fills 224 to 255.
  size_t plen = k - mlen - 3;
  em[0] = 0x00;
  em[1] = (unsigned char)type;
  if (type == 1) {
    memset(em + 2, 0xFF, plen);
  } else {
    for (size_t i = 0; i < plen; i++) {
      // Zero bytes are drawn again because unpad() takes the first zero as the separator.
      do {
        int rc = rsa_default_rng(nullptr, em + 2 + i, 1);
        if (rc != 0) return rc;
      } while (em[2 + i] == 0);
    }
  }
  em[2 + plen] = 0x00;
  if (mlen > 0) memcpy(em + 3 + plen, msg, mlen);
  return 0;
}

// Checks the block em[k] of the given type and copies its message out.
int unpad(const unsigned char *em, size_t k, int type, unsigned char *out, size_t *olen) {
  if (em[0] != 0x00 || em[1] != type) return -1;
  size_t i = 2;
  while (i < k && em[i] != 0x00) {
    if (type == 1 && em[i] != 0xFF) return -1;
    i++;
  }
  // Fails when no separator was found or fewer than 8 padding bytes precede it.
  if (i >= k || i - 2 < 8) return -1;
  i++;  // the 0x00 separator
  // An empty message has its separator in the last byte: nothing is copied and the length is 0.
  if (k > i) memcpy(out, em + i, k - i);
  *olen = k - i;
  return 0;
}

int encrypt(mbedtls_rsa_context *ctx, bool priv, unsigned char *out, size_t *olen, const unsigned char *msg, size_t mlen) {
  size_t k = mbedtls_rsa_get_len(ctx);
  // k < 11 is tested first so that k - 11 cannot wrap.
  if (k > kMaxK || k < 11 || mlen > k - 11 || *olen < k) return -1;
  unsigned char em[kMaxK];
  int rc = pad(em, k, priv ? 1 : 2, msg, mlen);
  if (rc == 0) rc = priv ? mbedtls_rsa_private(ctx, rsa_default_rng, nullptr, em, out) : mbedtls_rsa_public(ctx, em, out);
  mbedtls_platform_zeroize(em, sizeof em);
  if (rc == 0) *olen = k;
  return rc;
}

int decrypt(mbedtls_rsa_context *ctx, bool priv, unsigned char *out, size_t *olen, const unsigned char *in, size_t ilen) {
  size_t k = mbedtls_rsa_get_len(ctx);
  if (k > kMaxK || ilen > k || *olen < k) return -1;
  unsigned char c[kMaxK], em[kMaxK];
  memset(c, 0, k - ilen);  // a shorter input is the same number, left-padded
  if (ilen > 0) memcpy(c + k - ilen, in, ilen);
  int rc = priv ? mbedtls_rsa_private(ctx, rsa_default_rng, nullptr, c, em) : mbedtls_rsa_public(ctx, c, em);
  // The block type is the one the opposite key half wrote in encrypt().
  if (rc == 0) rc = unpad(em, k, priv ? 2 : 1, out, olen);
  mbedtls_platform_zeroize(em, sizeof em);
  return rc;
}

}  // namespace

int rsa_pkcs1_public_encrypt(mbedtls_rsa_context *ctx, unsigned char *out, size_t *olen, const unsigned char *msg, size_t mlen) {
  return encrypt(ctx, false, out, olen, msg, mlen);
}

int rsa_pkcs1_public_decrypt(mbedtls_rsa_context *ctx, unsigned char *out, size_t *olen, const unsigned char *in, size_t ilen) {
  return decrypt(ctx, false, out, olen, in, ilen);
}

int rsa_pkcs1_private_encrypt(mbedtls_rsa_context *ctx, unsigned char *out, size_t *olen, const unsigned char *msg, size_t mlen) {
  return encrypt(ctx, true, out, olen, msg, mlen);
}

int rsa_pkcs1_private_decrypt(mbedtls_rsa_context *ctx, unsigned char *out, size_t *olen, const unsigned char *in, size_t ilen) {
  return decrypt(ctx, true, out, olen, in, ilen);
}
