// SM3 as GB/T 32905-2016 gives it: 64-byte blocks expanded to 68 + 64 words,
// 64 rounds of compression over the big-endian words of each block.
#include "libpal/hash/sm3.h"

#include <array>
#include <cstring>

#include "libpal/hash/hash_int.h"

namespace {

constexpr uint32_t rotl(uint32_t x, int n) { n &= 31; return n ? (x << n) | (x >> (32 - n)) : x; }
constexpr uint32_t p0(uint32_t x) { return x ^ rotl(x, 9) ^ rotl(x, 17); }
constexpr uint32_t p1(uint32_t x) { return x ^ rotl(x, 15) ^ rotl(x, 23); }

// rotl(T_j, j mod 32) for every round.
constexpr auto kT = [] {
  std::array<uint32_t, 64> t{};
  for (int j = 0; j < 64; j++) t[j] = rotl(j < 16 ? 0x79CC4519u : 0x7A879D8Au, j);
  return t;
}();

// Rounds J..J+3 of the compression, unrolled so that the round constants and
// the boolean functions are fixed at each step; the registers rotate by
// renaming instead of moving.
template <int J>
[[gnu::always_inline]] inline void round4(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, uint32_t &e, uint32_t &f, uint32_t &g,
                   uint32_t &h, const uint32_t *w) {
  auto one = [&](int j, uint32_t &A, uint32_t &B, uint32_t &C, uint32_t &D, uint32_t &E, uint32_t &F, uint32_t &G,
                 uint32_t &H) [[gnu::always_inline]] {
    uint32_t a12 = rotl(A, 12);
    uint32_t ss1 = rotl(a12 + E + kT[j], 7);
    uint32_t ss2 = ss1 ^ a12;
    uint32_t ff = J < 16 ? A ^ B ^ C : (A & B) | (A & C) | (B & C);
    uint32_t gg = J < 16 ? E ^ F ^ G : (E & F) | (~E & G);
    uint32_t tt1 = ff + D + ss2 + (w[j] ^ w[j + 4]);
    uint32_t tt2 = gg + H + ss1 + w[j];
    B = rotl(B, 9);
    F = rotl(F, 19);
    D = tt1;  // becomes the new A after the renaming below
    H = p0(tt2);
  };
  one(J, a, b, c, d, e, f, g, h);
  one(J + 1, d, a, b, c, h, e, f, g);
  one(J + 2, c, d, a, b, g, h, e, f);
  one(J + 3, b, c, d, a, f, g, h, e);
  if constexpr (J + 4 < 64) round4<J + 4>(a, b, c, d, e, f, g, h, w);
}

// The message expansion reads words written three steps before: vectorised
// two at a time its loads would wait on the stores they overlap.
[[gnu::optimize("no-tree-vectorize")]] void compress(uint32_t v[8], const unsigned char *block) {
  uint32_t w[68];
  for (int i = 0; i < 16; i++)
    w[i] = (uint32_t)block[4 * i] << 24 | (uint32_t)block[4 * i + 1] << 16 | (uint32_t)block[4 * i + 2] << 8 |
           block[4 * i + 3];
  for (int i = 16; i < 68; i++) w[i] = p1(w[i - 16] ^ w[i - 9] ^ rotl(w[i - 3], 15)) ^ rotl(w[i - 13], 7) ^ w[i - 6];
  uint32_t a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], f = v[5], g = v[6], h = v[7];
  round4<0>(a, b, c, d, e, f, g, h, w);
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
  size_t used = ctx->count[0] & 63;
  hash_count_add(ctx->count, len);
  hash_feed(ctx->buffer, used, static_cast<const unsigned char *>(data), len,
            [ctx](const unsigned char *b) { compress(ctx->state, b); });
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
