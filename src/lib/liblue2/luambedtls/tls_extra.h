// The program's additions beside mbed TLS: a default random source, raw RSA
// with PKCS #1 v1.5 padding (block types 1 and 2) and a ciphersuite listing.
#pragma once
#include <mbedtls/rsa.h>

#include <cstddef>

// Cryptographic random bytes: the platform entropy source through a
// process-wide CTR-DRBG; the p_rng argument is unused. 0 or an error.
int rsa_default_rng(void *p_rng, unsigned char *out, size_t len);

// Each works on a k-byte modulus and returns 0, -1 for a size error or a
// padding mismatch, or the error of the RSA operation. The encrypt forms need
// a capacity of k in *olen and set it to k; the decrypt forms take at most k
// input bytes, need a capacity of k and set *olen to the message length.
int rsa_pkcs1_public_encrypt(mbedtls_rsa_context *ctx, unsigned char *out, size_t *olen, const unsigned char *msg, size_t mlen);
int rsa_pkcs1_public_decrypt(mbedtls_rsa_context *ctx, unsigned char *out, size_t *olen, const unsigned char *in, size_t ilen);
int rsa_pkcs1_private_encrypt(mbedtls_rsa_context *ctx, unsigned char *out, size_t *olen, const unsigned char *msg, size_t mlen);
int rsa_pkcs1_private_decrypt(mbedtls_rsa_context *ctx, unsigned char *out, size_t *olen, const unsigned char *in, size_t ilen);

// Logs "[name]" for every ciphersuite of the library at level dbg.
void mbedtls_ssl_ciphersuite_dump();
