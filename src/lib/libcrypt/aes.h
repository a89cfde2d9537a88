// AES after FIPS-197: key schedules for 128-, 192- and 256-bit keys and the
// encryption and decryption of one 16-byte block.
#pragma once
#include <cstdint>

// A schedule: the round keys as words and the round count (10, 12 or 14).
struct aes_key_t {
  uint32_t rk[60];
  int rounds;
};

// size is 16, 24 or 32 bytes (or 128, 192, 256 bits); 0, or 1 for another size.
int aes_encrypt_key(const void *key, int size, aes_key_t *sched);
int aes_decrypt_key(const void *key, int size, aes_key_t *sched);
void aes_encrypt_block(const aes_key_t *sched, const uint8_t in[16], uint8_t out[16]);
void aes_decrypt_block(const aes_key_t *sched, const uint8_t in[16], uint8_t out[16]);
