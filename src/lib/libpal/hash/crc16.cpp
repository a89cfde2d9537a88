// CRC-16 over a constant table: the most-significant-bit-first table of
// polynomial 0x8005 with each entry's two bytes exchanged, built at compile time.
#include "libpal/hash/crc16.h"

#include <array>

namespace {

constexpr uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }

constexpr std::array<uint16_t, 256> make_table() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; i++) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int b = 0; b < 8; b++)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    t[i] = swap16(crc);
  }
  return t;
}

constexpr std::array<uint16_t, 256> kCrc16Table = make_table();
static_assert(kCrc16Table[1] == 0x0580);

}  // namespace

uint16_t crc16_update(const void *data, size_t len, uint16_t reg) {
  const auto *p = static_cast<const unsigned char *>(data);
  for (size_t i = 0; i < len; i++) reg = static_cast<uint16_t>((reg >> 8) ^ kCrc16Table[(reg ^ p[i]) & 0xff]);
  return reg;
}
