// CRC-8, CRC-32 and CRC-64 over constant tables built at compile time; the
// CRC-32 walks eight bytes per step through eight derived tables.
#include "libpal/hash/crc.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/hash/hash_int.h"

namespace {

// Computes CRCs by table lookup, with every table filled at compile time. The 8-bit and 64-bit
// forms take one byte per step; the 32-bit form hands long input to the carry-less multiplication
// code, then takes sixteen bytes per step, then single bytes. The text and file forms both run on
// the 32-bit update.
constexpr std::array<uint8_t, 256> make_crc8() {
  std::array<uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; i++) {
    unsigned c = i;
    for (int b = 0; b < 8; b++) c = (c & 0x80) ? ((c << 1) ^ 0x07) & 0xff : (c << 1) & 0xff;
    t[i] = (uint8_t)c;
  }
  return t;
}

// A reflected table for polynomial poly of type T.
template <typename T>
constexpr std::array<T, 256> make_reflected(T poly) {
  std::array<T, 256> t{};
  for (unsigned i = 0; i < 256; i++) {
    T c = i;
    // For the 32-bit polynomial, i = 0x80 shifts down to 1 in seven rounds and the eighth leaves
    // 0xEDB88320 itself.
    for (int b = 0; b < 8; b++) c = (c & 1) ? (c >> 1) ^ poly : c >> 1;
    t[i] = c;
  }
  return t;
}

// Slicing by sixteen: table k advances a byte that sits k bytes ahead.
constexpr std::array<std::array<uint32_t, 256>, 16> make_crc32() {
  std::array<std::array<uint32_t, 256>, 16> t{};
  t[0] = make_reflected<uint32_t>(0xEDB88320u);
  // Each table pushes one more zero byte through the entry before it, so t[0] must be complete
  // first.
  for (unsigned i = 0; i < 256; i++)
    for (int k = 1; k < 16; k++) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
  return t;
}

constexpr auto kCrc8 = make_crc8();
constexpr auto kCrc32 = make_crc32();
constexpr auto kCrc64 = make_reflected<uint64_t>(0x95AC9329AC4BC9B5ull);  // 0xAD93D23594C935A9 reflected
static_assert(kCrc32[0][1] == 0x77073096u);

}  // namespace

// The register is one byte wide, so each step replaces it whole and no shifted remainder is mixed
// in.
uint8_t hash_crc8(const void *data, size_t len, uint8_t init) {
  PL_ASSERT_RET(data, 0);
  const auto *p = static_cast<const unsigned char *>(data);
  uint8_t crc = init;
  for (size_t i = 0; i < len; i++) crc = kCrc8[crc ^ p[i]];
  return crc;
}

uint32_t crc32_update(const void *data, size_t len, uint32_t prev) {
  const auto *p = static_cast<const unsigned char *>(data);
  const auto &t = kCrc32;
  // Undoes the final inversion of the previous call, which is what lets results chain; a first
  // prev of 0 gives all ones.
  uint32_t c = ~prev;
  if (len >= 64 && crc32_clmul_usable()) {
    // With len 100, n is 96 and the last 4 bytes fall to the byte loop.
    size_t n = len & ~(size_t)15;
    c = crc32_clmul(c, p, n);
    p += n, len -= n;
  }
  for (; len >= 16; len -= 16, p += 16) {
    uint32_t w[4];
    memcpy(w, p, 16);
    w[0] ^= c;  // little-endian host: the register meets the first four bytes
    // The first byte has fifteen bytes after it in the block, hence t[15]; the last has none,
    // hence t[0].
    c = t[15][w[0] & 0xff] ^ t[14][(w[0] >> 8) & 0xff] ^ t[13][(w[0] >> 16) & 0xff] ^ t[12][w[0] >> 24] ^
        t[11][w[1] & 0xff] ^ t[10][(w[1] >> 8) & 0xff] ^ t[9][(w[1] >> 16) & 0xff] ^ t[8][w[1] >> 24] ^
        t[7][w[2] & 0xff] ^ t[6][(w[2] >> 8) & 0xff] ^ t[5][(w[2] >> 16) & 0xff] ^ t[4][w[2] >> 24] ^
        t[3][w[3] & 0xff] ^ t[2][(w[3] >> 8) & 0xff] ^ t[1][(w[3] >> 16) & 0xff] ^ t[0][w[3] >> 24];
  }
  while (len--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xff];
  return ~c;
}

uint64_t crc64_update(const void *data, size_t len, uint64_t reg) {
  const auto *p = static_cast<const unsigned char *>(data);
  for (size_t i = 0; i < len; i++) reg = (reg >> 8) ^ kCrc64[(reg ^ p[i]) & 0xff];
  return reg;
}

// Eight hex digits and the terminator fill the buffer exactly; leading zeros are not printed.
const char *crc32_str(const void *data, size_t len) {
  static char text[9];
  snprintf(text, sizeof text, "%x", crc32_update(data, len, 0));
  return text;
}

int crc32_file(const char *path, uint32_t *out) {
  uint32_t crc = 0;
  // Each block continues from the last block's result; on failure *out stays untouched.
  if (hash_file_blocks(path, [&](const unsigned char *p, size_t n) { crc = crc32_update(p, n, crc); }) != 0) return -1;
  *out = crc;
  return 0;
}
