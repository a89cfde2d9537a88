// The server identity used when a configuration names no certificate: a key
// pair and self-signed certificate made in memory once per process.
#pragma once
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

// Parses the process's ephemeral identity into crt and key, making it first
// with the generator when there is none yet; 0 or an mbed TLS error.
int luambedtls_default_identity(mbedtls_ctr_drbg_context *drbg, mbedtls_x509_crt *crt, mbedtls_pk_context *key);
