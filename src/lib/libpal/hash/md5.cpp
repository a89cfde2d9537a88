// MD5 as IETF document 1321 gives it: 64-byte blocks, four rounds of sixteen
// steps over the little-endian words of each block.
#include "libpal/hash/md5.h"

#include <cstring>

#include "libpal/hash/hash_int.h"

namespace {

// Turns a byte stream into a 16-byte digest by mixing each 64-byte block into four 32-bit state
// words. A context goes through md5_init, then md5_update as often as needed, then md5_final,
// which pads the message and reads the digest out of the state. Bytes that do not fill a block
// wait in the context's buffer, and the bit count tells how many are there. The one-call, file and
// hex forms are wrappers around that sequence, while save and load carry an unfinished context
// across as text.
constexpr uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The per-step additive constants and shifts of the four rounds.
constexpr uint32_t kK[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// One step of round r: a = b + rotl(a + f(b, c, d) + x[g] + k, s).
template <int R>
[[gnu::always_inline]] inline void step(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t k, int s) {
  uint32_t f;
  // A bitwise choice without a NOT: where a bit of b is 1 the result takes c, where it is 0 the
  // two d terms leave d. Round 1 uses the same form with d choosing between b and c.
  if constexpr (R == 0) f = d ^ (b & (c ^ d));
  else if constexpr (R == 1) f = c ^ (d & (b ^ c));
  else if constexpr (R == 2) f = b ^ c ^ d;
  else f = c ^ (b | ~d);
  a = b + rotl(a + f + x + k, s);
}

// The message word of step i and the steps unrolled four at a time, so that
// every index and shift is a constant.
template <int I>
[[gnu::always_inline]] inline void steps(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, const uint32_t *x) {
  constexpr int r = I >> 4;
  constexpr auto g = [](int i) {
    // Picks the message word for step i. The & 15 makes reducing i to its place in the round
    // unnecessary: step 17 gives 5 * 17 + 1 = 86, and 86 & 15 = 6.
    switch (i >> 4) {
      case 0: return i;
      case 1: return (5 * i + 1) & 15;
      case 2: return (3 * i + 5) & 15;
      default: return (7 * i) & 15;
    }
  };
  // Each step overwrites its first argument, so the registers rotate by changing the argument
  // order. After four steps the names are back in place, and the next group can start with a, b,
  // c, d again.
  step<r>(a, b, c, d, x[g(I)], kK[I], kS[r][0]);
  step<r>(d, a, b, c, x[g(I + 1)], kK[I + 1], kS[r][1]);
  step<r>(c, d, a, b, x[g(I + 2)], kK[I + 2], kS[r][2]);
  step<r>(b, c, d, a, x[g(I + 3)], kK[I + 3], kS[r][3]);
  // Recursion ends at I = 60; if constexpr keeps steps<64>, which would index past kK, from being
  // instantiated.
  if constexpr (I + 4 < 64) steps<I + 4>(a, b, c, d, x);
}

void transform(uint32_t st[4], const unsigned char *block) {
  uint32_t x[16];
  // Copying also means block needs no particular alignment.
  memcpy(x, block, 64);  // little-endian words on this platform
  uint32_t a = st[0], b = st[1], c = st[2], d = st[3];
  steps<0>(a, b, c, d, x);
  // Adding the old state back keeps the block function from being undone by running the steps in
  // reverse.
  st[0] += a, st[1] += b, st[2] += c, st[3] += d;
}

void hex(const uint8_t *d, int n, char *out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < n; i++) out[2 * i] = kDigits[d[i] >> 4], out[2 * i + 1] = kDigits[d[i] & 15];
  out[2 * n] = '\0';
}

}  // namespace

void md5_init(md5_ctx_t *ctx) {
  memset(ctx, 0, sizeof *ctx);
  ctx->state[0] = 0x67452301, ctx->state[1] = 0xEFCDAB89, ctx->state[2] = 0x98BADCFE, ctx->state[3] = 0x10325476;
}

void md5_update(md5_ctx_t *ctx, const void *data, size_t len) {
  // Must be read before the count grows. The count is in bits: after 70 bytes it is 560, 560 >> 3
  // = 70 and 70 & 63 = 6 bytes are waiting.
  size_t used = (ctx->count[0] >> 3) & 63;
  hash_count_add(ctx->count, (uint64_t)len << 3);
  hash_feed(ctx->buffer, used, static_cast<const unsigned char *>(data), len,
            [ctx](const unsigned char *b) { transform(ctx->state, b); });
}

void md5_final(md5_ctx_t *ctx, uint8_t out[16]) {
  uint8_t tail[8];
  // The length is captured before padding, because md5_update counts the padding bytes too.
  for (int i = 0; i < 4; i++) tail[i] = (uint8_t)(ctx->count[0] >> (8 * i)), tail[4 + i] = (uint8_t)(ctx->count[1] >> (8 * i));
  size_t used = (ctx->count[0] >> 3) & 63;
  static constexpr uint8_t kPad[64] = {0x80};
  // Fills up to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes used it adds 53; with
  // 60 used it adds 60, spilling into one more block. The largest case, 56 used, needs all 64
  // bytes of kPad.
  md5_update(ctx, kPad, used < 56 ? 56 - used : 120 - used);
  md5_update(ctx, tail, 8);
  for (int i = 0; i < 16; i++) out[i] = (uint8_t)(ctx->state[i >> 2] >> (8 * (i & 3)));
  memset(ctx, 0, sizeof *ctx);
}

void md5_buf(const void *data, size_t len, uint8_t out[16]) {
  md5_ctx_t ctx;
  md5_init(&ctx);
  md5_update(&ctx, data, len);
  md5_final(&ctx, out);
}

char *md5_str_hex(const char *text, char out[33]) {
  out[0] = '\0';
  // A null or empty text yields "" rather than the digest of an empty message.
  if (text == nullptr || *text == '\0') return out;
  uint8_t d[16];
  md5_buf(text, strlen(text), d);
  hex(d, 16, out);
  return out;
}

int md5_file(const char *path, uint8_t out[16]) {
  md5_ctx_t ctx;
  md5_init(&ctx);
  // On failure out is left unwritten.
  if (hash_file_blocks(path, [&](const unsigned char *p, size_t n) { md5_update(&ctx, p, n); }) != 0) return -1;
  md5_final(&ctx, out);
  return 0;
}

int md5_file_hex(const char *path, char out[33]) {
  uint8_t d[16];
  out[0] = '\0';
  if (md5_file(path, d) != 0) return -1;
  hex(d, 16, out);
  return 0;
}

void md5_ctx_save(const md5_ctx_t *ctx, char *out, size_t size) {
  // The word order, state then count, must match the offsets md5_ctx_load copies from.
  uint32_t w[6] = {ctx->state[0], ctx->state[1], ctx->state[2], ctx->state[3], ctx->count[0], ctx->count[1]};
  hash_ctx_save(w, 6, ctx->buffer, 64, out, size);
}

int md5_ctx_load(md5_ctx_t *ctx, const char *text) {
  uint32_t w[6];
  uint8_t b[64];
  // Parsing into locals leaves ctx unchanged when the text is rejected.
  if (hash_ctx_load(text, w, 6, b, 64) != 0) return -1;
  memcpy(ctx->state, w, sizeof ctx->state);
  memcpy(ctx->count, w + 4, sizeof ctx->count);
  memcpy(ctx->buffer, b, sizeof b);
  return 0;
}
