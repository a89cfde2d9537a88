// AES after FIPS-197 over four 256-word tables built at compile time from
// the S-box (itself the field inverse followed by the affine map); state
// words are the columns read big-endian. Decryption uses the equivalent
// inverse cipher, whose round keys pass through InvMixColumns.
#include "libcrypt/aes.h"

#include <array>

namespace {

// Expands AES keys and runs single 16-byte blocks by table lookup. Field arithmetic builds the
// S-box, and from it come its inverse and both sets of round tables, all during compilation, so no
// set-up call is needed. A caller first expands a key into a schedule and then hands it to the
// block function of the same direction; the two kinds of schedule are not interchangeable. The
// block functions only read the schedule and load the whole input before storing any output, so in
// and out may be the same buffer.
constexpr uint8_t xtime(uint8_t a) { return (uint8_t)((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }
// Adds (by XOR) the doublings of a that the set bits of b select. For gmul(0x80, 3), r takes 0x80,
// a doubles to 0x1b, and r ends as 0x9b.
constexpr uint8_t gmul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  for (; b; b >>= 1, a = xtime(a))
    if (b & 1) r ^= a;
  return r;
}
constexpr uint8_t rotl8(uint8_t x, int n) { return (uint8_t)((x << n) | (x >> (8 - n))); }

constexpr std::array<uint8_t, 256> make_sbox() {
  std::array<uint8_t, 256> s{};
  for (int x = 0; x < 256; x++) {
    uint8_t inv = 0;  // x^254 is the inverse of x (0 stays 0)
    if (x) {
      uint8_t p = (uint8_t)x;
      inv = 1;
      // Square and multiply: 254 is 11111110 in binary, so the factors kept are p^2, p^4 and so on
      // up to p^128, whose exponents add up to 254.
      for (int e = 254; e; e >>= 1, p = gmul(p, p))
        if (e & 1) inv = gmul(inv, p);
    }
    s[x] = (uint8_t)(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
  }
  return s;
}

constexpr auto kS = make_sbox();
// The S-box is a permutation, so this loop writes each entry of r exactly once.
constexpr auto kSi = [] {
  std::array<uint8_t, 256> r{};
  for (int x = 0; x < 256; x++) r[kS[x]] = (uint8_t)x;
  return r;
}();
static_assert(kS[0x00] == 0x63 && kS[0x53] == 0xed && kSi[0x63] == 0x00);

// n must be 1 to 31: 0 would shift by 32, which is undefined, so the table builders use w itself
// for k = 0.
constexpr uint32_t ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

using table = std::array<uint32_t, 256>;
constexpr std::array<table, 4> make_te() {
  std::array<table, 4> t{};
  for (int x = 0; x < 256; x++) {
    uint8_t s = kS[x];
    // One lookup does the substitution and a byte's share of MixColumns. For x = 0, s is 0x63 and
    // w is 0xc66363a5; table 1 holds it rotated, 0xa5c66363, for the byte one row down.
    uint32_t w = (uint32_t)gmul(s, 2) << 24 | (uint32_t)s << 16 | (uint32_t)s << 8 | gmul(s, 3);
    for (int k = 0; k < 4; k++) t[k][x] = k ? ror(w, 8 * k) : w;
  }
  return t;
}
constexpr std::array<table, 4> make_td() {
  std::array<table, 4> t{};
  for (int x = 0; x < 256; x++) {
    uint8_t s = kSi[x];
    uint32_t w = (uint32_t)gmul(s, 14) << 24 | (uint32_t)gmul(s, 9) << 16 | (uint32_t)gmul(s, 13) << 8 | gmul(s, 11);
    for (int k = 0; k < 4; k++) t[k][x] = k ? ror(w, 8 * k) : w;
  }
  return t;
}
constexpr auto kTe = make_te();
constexpr auto kTd = make_td();

inline uint32_t load_be(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
inline void store_be(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24), p[1] = (uint8_t)(v >> 16), p[2] = (uint8_t)(v >> 8), p[3] = (uint8_t)v;
}
inline uint32_t sub_word(uint32_t w) {
  return (uint32_t)kS[w >> 24] << 24 | (uint32_t)kS[(w >> 16) & 0xff] << 16 | (uint32_t)kS[(w >> 8) & 0xff] << 8 |
         kS[w & 0xff];
}
// Byte 0 is the most significant, matching load_be, so i is the row within a column.
inline uint8_t b(uint32_t w, int i) { return (uint8_t)(w >> (24 - 8 * i)); }

// Bytes of the key: 16, 24 or 32, given in bytes or in bits.
int key_bytes(int size) {
  switch (size) {
    case 16: case 128: return 16;
    case 24: case 192: return 24;
    case 32: case 256: return 32;
    default: return 0;
  }
}

}  // namespace

int aes_encrypt_key(const void *key, int size, aes_key_t *k) {
  int nk = key_bytes(size) / 4;
  if (nk == 0 || key == nullptr || k == nullptr) return 1;
  const auto *p = static_cast<const uint8_t *>(key);
  k->rounds = nk + 6;
  // Key words of 4, 6 or 8 give 10, 12 or 14 rounds and 44, 52 or 60 words; the largest fills rk
  // exactly.
  int total = 4 * (k->rounds + 1);
  for (int i = 0; i < nk; i++) k->rk[i] = load_be(p + 4 * i);
  uint32_t rcon = 0x01000000;
  for (int i = nk; i < total; i++) {
    uint32_t t = k->rk[i - 1];
    if (i % nk == 0) {
      t = sub_word((t << 8) | (t >> 24)) ^ rcon;
      // Doubling in the field rather than by a plain shift matters from the ninth constant on,
      // where 0x80 becomes 0x1b.
      rcon = (uint32_t)xtime((uint8_t)(rcon >> 24)) << 24;
    } else if (nk > 6 && i % nk == 4) {
      // Only 256-bit keys get this extra substitution; without the nk > 6 test, 192-bit keys would
      // also reach it, at i = 10.
      t = sub_word(t);
    }
    k->rk[i] = k->rk[i - nk] ^ t;
  }
  return 0;
}

int aes_decrypt_key(const void *key, int size, aes_key_t *k) {
  aes_key_t e;
  if (aes_encrypt_key(key, size, &e) != 0) return 1;
  k->rounds = e.rounds;
  // Rounds are reversed but the words within a round keep their order: with 10 rounds, words 40 to
  // 43 become words 0 to 3.
  for (int r = 0; r <= e.rounds; r++)
    for (int j = 0; j < 4; j++) k->rk[4 * r + j] = e.rk[4 * (e.rounds - r) + j];
  // InvMixColumns on every round key but the first and the last.
  for (int i = 4; i < 4 * e.rounds; i++) {
    uint32_t w = k->rk[i];
    // The kTd tables start with the inverse S-box, so going through kS first cancels it and leaves
    // InvMixColumns alone.
    k->rk[i] = kTd[0][kS[b(w, 0)]] ^ kTd[1][kS[b(w, 1)]] ^ kTd[2][kS[b(w, 2)]] ^ kTd[3][kS[b(w, 3)]];
  }
  return 0;
}

void aes_encrypt_block(const aes_key_t *k, const uint8_t in[16], uint8_t out[16]) {
  const uint32_t *rk = k->rk;
  uint32_t s0 = load_be(in) ^ rk[0], s1 = load_be(in + 4) ^ rk[1], s2 = load_be(in + 8) ^ rk[2],
           s3 = load_be(in + 12) ^ rk[3];
  for (int r = 1; r < k->rounds; r++) {
    rk += 4;
    // Taking row i from column i places to the right performs ShiftRows. The results stay in t0 to
    // t3 until all four are done, because each needs the old state.
    uint32_t t0 = kTe[0][b(s0, 0)] ^ kTe[1][b(s1, 1)] ^ kTe[2][b(s2, 2)] ^ kTe[3][b(s3, 3)] ^ rk[0];
    uint32_t t1 = kTe[0][b(s1, 0)] ^ kTe[1][b(s2, 1)] ^ kTe[2][b(s3, 2)] ^ kTe[3][b(s0, 3)] ^ rk[1];
    uint32_t t2 = kTe[0][b(s2, 0)] ^ kTe[1][b(s3, 1)] ^ kTe[2][b(s0, 2)] ^ kTe[3][b(s1, 3)] ^ rk[2];
    uint32_t t3 = kTe[0][b(s3, 0)] ^ kTe[1][b(s0, 1)] ^ kTe[2][b(s1, 2)] ^ kTe[3][b(s2, 3)] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  auto last = [](uint32_t a, uint32_t c, uint32_t d, uint32_t e) {
    // The last round has no MixColumns, so it uses plain S-box bytes instead of the tables.
    return (uint32_t)kS[b(a, 0)] << 24 | (uint32_t)kS[b(c, 1)] << 16 | (uint32_t)kS[b(d, 2)] << 8 | kS[b(e, 3)];
  };
  store_be(out, last(s0, s1, s2, s3) ^ rk[0]);
  store_be(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
  store_be(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
  store_be(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void aes_decrypt_block(const aes_key_t *k, const uint8_t in[16], uint8_t out[16]) {
  const uint32_t *rk = k->rk;
  uint32_t s0 = load_be(in) ^ rk[0], s1 = load_be(in + 4) ^ rk[1], s2 = load_be(in + 8) ^ rk[2],
           s3 = load_be(in + 12) ^ rk[3];
  for (int r = 1; r < k->rounds; r++) {
    rk += 4;
    // Rows come from columns to the left here (s0, s3, s2, s1), which undoes the shift made in
    // encryption.
    uint32_t t0 = kTd[0][b(s0, 0)] ^ kTd[1][b(s3, 1)] ^ kTd[2][b(s2, 2)] ^ kTd[3][b(s1, 3)] ^ rk[0];
    uint32_t t1 = kTd[0][b(s1, 0)] ^ kTd[1][b(s0, 1)] ^ kTd[2][b(s3, 2)] ^ kTd[3][b(s2, 3)] ^ rk[1];
    uint32_t t2 = kTd[0][b(s2, 0)] ^ kTd[1][b(s1, 1)] ^ kTd[2][b(s0, 2)] ^ kTd[3][b(s3, 3)] ^ rk[2];
    uint32_t t3 = kTd[0][b(s3, 0)] ^ kTd[1][b(s2, 1)] ^ kTd[2][b(s1, 2)] ^ kTd[3][b(s0, 3)] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  auto last = [](uint32_t a, uint32_t c, uint32_t d, uint32_t e) {
    return (uint32_t)kSi[b(a, 0)] << 24 | (uint32_t)kSi[b(c, 1)] << 16 | (uint32_t)kSi[b(d, 2)] << 8 | kSi[b(e, 3)];
  };
  store_be(out, last(s0, s3, s2, s1) ^ rk[0]);
  store_be(out + 4, last(s1, s0, s3, s2) ^ rk[1]);
  store_be(out + 8, last(s2, s1, s0, s3) ^ rk[2]);
  store_be(out + 12, last(s3, s2, s1, s0) ^ rk[3]);
}
