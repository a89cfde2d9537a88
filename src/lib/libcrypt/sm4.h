// SM4 after GB/T 32907-2016: 32 round keys from the FK and CK constants, and
// one 16-byte block through 32 rounds; decryption uses the keys reversed.
#pragma once
#include <cstdint>

struct sm4_key_t {
  uint32_t rk[32];
  uint32_t mode;  // 1 encryption, 0 decryption
};

void sm4_set_key(const uint8_t key[16], sm4_key_t *enc, sm4_key_t *dec);
void sm4_crypt_block(const sm4_key_t *k, const uint8_t in[16], uint8_t out[16]);
