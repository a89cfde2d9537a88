// The RC4 stream cipher: the key schedule and the keystream XOR. It encrypts
// binary-log packets and backs the cipher wrapper's "rc4" type.
#pragma once
#include <cstddef>
#include <cstdint>

struct rc4_ctx_t {
  uint32_t x, y;   // i and j, one byte each
  uint8_t m[256];  // the permutation S
};

void rc4_set_key(rc4_ctx_t *ctx, const void *key, size_t key_len);
// Consecutive calls on one keyed context continue one keystream; in and out
// may be the same buffer.
void rc4_crypt(rc4_ctx_t *ctx, const void *in, void *out, size_t len);
