// The ephemeral server identity: an RSA key pair and a self-signed
// certificate (common name "lua-mbedtls") made at first use and kept only in
// memory, so no key ever ships with the program.
#include "liblue2/luambedtls/identity.h"

#include <mbedtls/bignum.h>
#include <mbedtls/rsa.h>
#include <mbedtls/x509_crt.h>

#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// The first request makes a key and certificate under the lock and stores both as DER in the
// static buffers; each request then parses those buffers into the caller's own objects. g_key_len
// doubles as the flag: zero means there is no identity yet, and a failed attempt leaves it at zero
// so that a later request tries again. Once made, the buffers do not change, which is why parsing
// can happen outside the lock.
std::mutex g_lock;
unsigned char g_key_der[2048];
size_t g_key_len;
unsigned char g_crt_der[2048];
size_t g_crt_len;

// "YYYYMMDDhhmmss" of now plus a number of days.
void stamp(char out[16], long days) {
  time_t t = time(nullptr) + days * 86400L;
  struct tm tm;
  gmtime_r(&t, &tm);
  // Fourteen digits and the NUL take 15 of the 16 bytes. The time is UTC, as certificate validity
  // requires.
  strftime(out, 16, "%Y%m%d%H%M%S", &tm);
}

int make_identity(mbedtls_ctr_drbg_context *drbg) {
  mbedtls_pk_context key;
  mbedtls_x509write_cert w;
  mbedtls_mpi serial;
  mbedtls_pk_init(&key);
  mbedtls_x509write_crt_init(&w);
  mbedtls_mpi_init(&serial);
  unsigned char rnd[16];
  char from[16], to[16];
  // Starting a day back keeps the certificate valid for a peer whose clock is up to a day slow.
  stamp(from, -1);
  stamp(to, 365);
  int rc = mbedtls_pk_setup(&key, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA));
  if (rc == 0) rc = mbedtls_rsa_gen_key(mbedtls_pk_rsa(key), mbedtls_ctr_drbg_random, drbg, 2048, 65537);
  if (rc == 0) rc = mbedtls_ctr_drbg_random(drbg, rnd, sizeof rnd);
  if (rc == 0) {
    rnd[0] &= 0x7f;  // a positive serial
    rc = mbedtls_mpi_read_binary(&serial, rnd, sizeof rnd);
  }
  if (rc == 0) {
    mbedtls_x509write_crt_set_version(&w, MBEDTLS_X509_CRT_VERSION_3);
    mbedtls_x509write_crt_set_md_alg(&w, MBEDTLS_MD_SHA256);
    // The same key as subject and issuer makes the certificate self-signed.
    mbedtls_x509write_crt_set_subject_key(&w, &key);
    mbedtls_x509write_crt_set_issuer_key(&w, &key);
    rc = mbedtls_x509write_crt_set_serial(&w, &serial);
  }
  if (rc == 0) rc = mbedtls_x509write_crt_set_validity(&w, from, to);
  if (rc == 0) rc = mbedtls_x509write_crt_set_subject_name(&w, "CN=lua-mbedtls");
  if (rc == 0) rc = mbedtls_x509write_crt_set_issuer_name(&w, "CN=lua-mbedtls");
  if (rc == 0) rc = mbedtls_x509write_crt_set_basic_constraints(&w, 0, -1);
  // Both writers fill the end of the buffer and return the length.
  if (rc == 0) {
    rc = mbedtls_x509write_crt_der(&w, g_crt_der, sizeof g_crt_der, mbedtls_ctr_drbg_random, drbg);
    if (rc > 0) {
      g_crt_len = (size_t)rc;
      // A 1200-byte result lies at offset 848 of the 2048 and overlaps its target, so this has to
      // be memmove.
      memmove(g_crt_der, g_crt_der + sizeof g_crt_der - g_crt_len, g_crt_len);
      rc = mbedtls_pk_write_key_der(&key, g_key_der, sizeof g_key_der);
    }
    if (rc > 0) {
      g_key_len = (size_t)rc;
      memmove(g_key_der, g_key_der + sizeof g_key_der - g_key_len, g_key_len);
      rc = 0;
    } else if (rc == 0) {
      // A length of zero would pass for success, so it is turned into an error.
      rc = -1;
    }
  }
  mbedtls_mpi_free(&serial);
  mbedtls_x509write_crt_free(&w);
  mbedtls_pk_free(&key);
  // The certificate may already be stored when writing the key fails, so both lengths are cleared.
  if (rc != 0) g_crt_len = g_key_len = 0;
  return rc;
}

}  // namespace

int luambedtls_default_identity(mbedtls_ctr_drbg_context *drbg, mbedtls_x509_crt *crt, mbedtls_pk_context *key) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_key_len == 0) {
      int rc = make_identity(drbg);
      if (rc != 0) return rc;
    }
  }
  int rc = mbedtls_x509_crt_parse_der(crt, g_crt_der, g_crt_len);
  if (rc == 0) rc = mbedtls_pk_parse_key(key, g_key_der, g_key_len, nullptr, 0);
  return rc;
}
