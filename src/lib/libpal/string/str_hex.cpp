// Hexadecimal digits, encoding and decoding over one constant value table.
#include "libpal/string/str_hex.h"

#include <array>
#include <cstring>

namespace {

// Built at compile time, with an entry for each byte value, so a lookup needs no range check. The
// elements are signed to hold the -1 of non-digits.
constexpr std::array<signed char, 256> kVal = [] {
  std::array<signed char, 256> t{};
  for (int c = 0; c < 256; c++)
    t[c] = c >= '0' && c <= '9' ? (signed char)(c - '0')
           : c >= 'a' && c <= 'f' ? (signed char)(c - 'a' + 10)
           : c >= 'A' && c <= 'F' ? (signed char)(c - 'A' + 10)
                                  : (signed char)-1;
  return t;
}();

constexpr char kDigits[] = "0123456789abcdef";

}  // namespace

// The cast keeps the index within 0 to 255, also for a negative char.
int str_hex_val(int ch) { return kVal[(unsigned char)ch]; }

int str_hex_encode(const void *data, int n, char *out, size_t size) {
  if (data == nullptr) return -1;
  const auto *s = static_cast<const unsigned char *>(data);
  size_t len = n < 0 ? strlen(static_cast<const char *>(data)) : (size_t)n;
  if (out == nullptr) return (int)(2 * len + 1);
  // The whole size is checked before the first write, so a refused call leaves out as it was.
  if (size < 2 * len + 1) return -1;
  for (size_t i = 0; i < len; i++) out[2 * i] = kDigits[s[i] >> 4], out[2 * i + 1] = kDigits[s[i] & 15];
  out[2 * len] = '\0';
  return (int)(2 * len);
}

bool str_hex_encode_buf(const void *data, int n, char *out, size_t size) {
  if (str_hex_encode(data, n, out, size) >= 0) return true;
  if (out && size) out[0] = '\0';
  return false;
}

int str_hex_decode(const char *text, int nul, void *out, size_t size) {
  if (text == nullptr) return -1;
  size_t len = strlen(text);
  if (len % 2 != 0) return -1;
  size_t count = len / 2;
  if (out == nullptr) return (int)(count + (nul ? 1 : 0));
  if (size < count + (nul ? 1 : 0)) return -1;
  auto *d = static_cast<unsigned char *>(out);
  for (size_t i = 0; i < count; i++) {
    int hi = kVal[(unsigned char)text[2 * i]], lo = kVal[(unsigned char)text[2 * i + 1]];
    // Digits are checked pair by pair, so after this -1 out may already hold the bytes decoded
    // before the bad pair.
    if (hi < 0 || lo < 0) return -1;
    // The first digit is the high half: a7 gives 10 * 16 + 7 = 167.
    d[i] = (unsigned char)(hi << 4 | lo);
  }
  if (nul) d[count] = 0;
  // The count leaves out the NUL, unlike the size returned for a null out.
  return (int)count;
}
