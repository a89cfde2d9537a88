// The ciphersuite listing: one log line per ciphersuite the library offers.
#include <mbedtls/ssl.h>
#include <mbedtls/ssl_ciphersuites.h>

#include "liblog/log2.h"
#include "liblue2/luambedtls/tls_extra.h"

void mbedtls_ssl_ciphersuite_dump() {
  for (const int *id = mbedtls_ssl_list_ciphersuites(); *id != 0; id++) {
    const mbedtls_ssl_ciphersuite_t *cs = mbedtls_ssl_ciphersuite_from_id(*id);
    if (cs != nullptr) PL_LOG(LOG_LV_DBG, "tag", "[%s]\n", cs->name);
  }
}
