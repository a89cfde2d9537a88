// RC4: the key-scheduling algorithm and the pseudo-random generation that
// XORs the keystream over the data.
#include "libpal/hash/rc4.h"

#include <utility>

// Shuffles a 256-byte permutation under the key, then keeps shuffling it while drawing one
// keystream byte per data byte; rc4_set_key must run before rc4_crypt, which stores its position
// back in the context.
void rc4_set_key(rc4_ctx_t *ctx, const void *key, size_t key_len) {
  const auto *k = static_cast<const uint8_t *>(key);
  for (int i = 0; i < 256; i++) ctx->m[i] = (uint8_t)i;
  unsigned j = 0;
  // Shorter keys repeat through i % key_len; the key_len test avoids a modulo by zero and leaves
  // the identity permutation.
  for (int i = 0; i < 256 && key_len; i++) {
    j = (j + ctx->m[i] + k[i % key_len]) & 0xff;
    std::swap(ctx->m[i], ctx->m[j]);
  }
  ctx->x = ctx->y = 0;
}

void rc4_crypt(rc4_ctx_t *ctx, const void *in, void *out, size_t len) {
  const auto *src = static_cast<const uint8_t *>(in);
  auto *dst = static_cast<uint8_t *>(out);
  unsigned i = ctx->x, j = ctx->y;
  uint8_t *s = ctx->m;
  for (size_t n = 0; n < len; n++) {
    i = (i + 1) & 0xff;
    j = (j + s[i]) & 0xff;
    std::swap(s[i], s[j]);
    dst[n] = src[n] ^ s[(s[i] + s[j]) & 0xff];
  }
  ctx->x = i, ctx->y = j;
}
