// The default random source: one process-wide CTR-DRBG seeded from the
// entropy module (the platform's getrandom), shared under a lock.
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>

#include <mutex>

#include "liblue2/luambedtls/tls_extra.h"

namespace {

struct default_rng_t {
  std::mutex lock;
  bool seeded = false;
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  default_rng_t() {
    mbedtls_entropy_init(&entropy);
    mbedtls_ctr_drbg_init(&drbg);
  }
  ~default_rng_t() {
    mbedtls_ctr_drbg_free(&drbg);
    mbedtls_entropy_free(&entropy);
  }
};

default_rng_t &rng() {
  static default_rng_t r;
  return r;
}

}  // namespace

int rsa_default_rng(void *, unsigned char *out, size_t len) {
  default_rng_t &r = rng();
  std::lock_guard<std::mutex> hold(r.lock);
  if (!r.seeded) {
    static const unsigned char kPers[] = "rsa_default_rng";
    int rc = mbedtls_ctr_drbg_seed(&r.drbg, mbedtls_entropy_func, &r.entropy, kPers, sizeof kPers - 1);
    if (rc != 0) return rc;
    r.seeded = true;
  }
  // The generator hands out at most MBEDTLS_CTR_DRBG_MAX_REQUEST bytes a call.
  while (len > 0) {
    size_t n = len < MBEDTLS_CTR_DRBG_MAX_REQUEST ? len : MBEDTLS_CTR_DRBG_MAX_REQUEST;
    int rc = mbedtls_ctr_drbg_random(&r.drbg, out, n);
    if (rc != 0) return rc;
    out += n;
    len -= n;
  }
  return 0;
}
