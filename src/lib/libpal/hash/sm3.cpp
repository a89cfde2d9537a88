// SM3 as GB/T 32905-2016 gives it: 64-byte blocks expanded to 68 + 64 words,
// 64 rounds of compression over the big-endian words of each block.
#include "libpal/hash/sm3.h"

#include <cstring>

#include "libpal/hash/hash_int.h"

namespace {

constexpr uint32_t rotl(uint32_t x, int n) { n &= 31; return n ? (x << n) | (x >> (32 - n)) : x; }
constexpr uint32_t p0(uint32_t x) { return x ^ rotl(x, 9) ^ rotl(x, 17); }
constexpr uint32_t p1(uint32_t x) { return x ^ rotl(x, 15) ^ rotl(x, 23); }

void compress(uint32_t v[8], const unsigned char *block) {
  uint32_t w[68], w1[64];
  for (int i = 0; i < 16; i++)
    w[i] = (uint32_t)block[4 * i] << 24 | (uint32_t)block[4 * i + 1] << 16 | (uint32_t)block[4 * i + 2] << 8 |
           block[4 * i + 3];
  for (int i = 16; i < 68; i++) w[i] = p1(w[i - 16] ^ w[i - 9] ^ rotl(w[i - 3], 15)) ^ rotl(w[i - 13], 7) ^ w[i - 6];
  for (int i = 0; i < 64; i++) w1[i] = w[i] ^ w[i + 4];
  uint32_t a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], f = v[5], g = v[6], h = v[7];
  for (int j = 0; j < 64; j++) {
    uint32_t t = j < 16 ? 0x79CC4519u : 0x7A879D8Au;
    uint32_t ss1 = rotl(rotl(a, 12) + e + rotl(t, j), 7);
    uint32_t ss2 = ss1 ^ rotl(a, 12);
    uint32_t ff = j < 16 ? a ^ b ^ c : (a & b) | (a & c) | (b & c);
    uint32_t gg = j < 16 ? e ^ f ^ g : (e & f) | (~e & g);
    uint32_t tt1 = ff + d + ss2 + w1[j];
    uint32_t tt2 = gg + h + ss1 + w[j];
    d = c, c = rotl(b, 9), b = a, a = tt1;
    h = g, g = rotl(f, 19), f = e, e = p0(tt2);
  }
  v[0] ^= a, v[1] ^= b, v[2] ^= c, v[3] ^= d, v[4] ^= e, v[5] ^= f, v[6] ^= g, v[7] ^= h;
}

}  // namespace

void sm3_init(sm3_ctx_t *ctx) {
  static constexpr uint32_t kIv[8] = {0x7380166F, 0x4914B2B9, 0x172442D7, 0xDA8A0600,
                                      0xA96F30BC, 0x163138AA, 0xE38DEE4D, 0xB0FB0E4E};
  memset(ctx, 0, sizeof *ctx);
  memcpy(ctx->state, kIv, sizeof kIv);
}

void sm3_update(sm3_ctx_t *ctx, const void *data, size_t len) {
  if (len == 0) return;
  const auto *p = static_cast<const unsigned char *>(data);
  size_t used = ctx->count[0] & 63;
  hash_count_add(ctx->count, len);
  if (used) {
    size_t take = len < 64 - used ? len : 64 - used;
    memcpy(ctx->buffer + used, p, take);
    p += take, len -= take, used += take;
    if (used < 64) return;
    compress(ctx->state, ctx->buffer);
  }
  for (; len >= 64; p += 64, len -= 64) compress(ctx->state, p);
  if (len) memcpy(ctx->buffer, p, len);
}

void sm3_final(sm3_ctx_t *ctx, uint8_t out[32]) {
  uint64_t bits = hash_count64(ctx->count) << 3;
  uint8_t tail[8];
  for (int i = 0; i < 8; i++) tail[i] = (uint8_t)(bits >> (56 - 8 * i));
  size_t used = ctx->count[0] & 63;
  static constexpr uint8_t kPad[64] = {0x80};
  sm3_update(ctx, kPad, used < 56 ? 56 - used : 120 - used);
  sm3_update(ctx, tail, 8);
  for (int i = 0; i < 32; i++) out[i] = (uint8_t)(ctx->state[i >> 2] >> (24 - 8 * (i & 3)));
  memset(ctx, 0, sizeof *ctx);
}

void sm3_buf(const void *data, size_t len, uint8_t out[32]) {
  sm3_ctx_t ctx;
  sm3_init(&ctx);
  sm3_update(&ctx, data, len);
  sm3_final(&ctx, out);
}

void sm3_ctx_save(const sm3_ctx_t *ctx, char *out, size_t size) {
  uint32_t w[10];
  memcpy(w, ctx->count, sizeof ctx->count);
  memcpy(w + 2, ctx->state, sizeof ctx->state);
  hash_ctx_save(w, 10, ctx->buffer, 64, out, size);
}

int sm3_ctx_load(sm3_ctx_t *ctx, const char *text) {
  uint32_t w[10];
  uint8_t b[64];
  if (hash_ctx_load(text, w, 10, b, 64) != 0) return -1;
  memcpy(ctx->count, w, sizeof ctx->count);
  memcpy(ctx->state, w + 2, sizeof ctx->state);
  memcpy(ctx->buffer, b, sizeof b);
  return 0;
}
