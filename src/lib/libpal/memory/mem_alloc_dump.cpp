// Hex-dump lines and C array texts of memory blocks, for the logger's dumps.
// Every write is bounded by the destination's size.
#include "libpal/memory/mem_alloc_dump.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "libpal/memory/os_malloc.h"

namespace {

constexpr size_t kBytesPerLine = 16;
constexpr size_t kTextColumn = 60;
// Offset field (up to 16 digits), hex columns and padding, "|", 16
// characters, "|\n", NUL.
constexpr size_t kLineMax = kTextColumn + 8 + 1 + kBytesPerLine + 2 + 1;

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

size_t mem_hexdump_line(const void *data, size_t length, size_t offset, char *out, size_t out_size) {
  if (out != nullptr && out_size > 0) out[0] = 0;
  if (offset >= length) return 0;
  size_t n = length - offset < kBytesPerLine ? length - offset : kBytesPerLine;
  if (out == nullptr) return 0;
  const auto *p = static_cast<const unsigned char *>(data) + offset;
  char field[24];
  size_t col = static_cast<size_t>(snprintf(field, sizeof field, "%08zX ", offset));
  // The offset field (longer only past 4 GiB), hex columns, padding, text.
  size_t need = (col + n * 3 + 1 > kTextColumn ? col + n * 3 + 1 : kTextColumn) + n + 4;
  if (out_size < need) return 0;
  memcpy(out, field, col);
  for (size_t i = 0; i < n; i++) {
    out[col++] = ' ';
    out[col++] = kHex[p[i] >> 4];
    out[col++] = kHex[p[i] & 0xf];
    if (i == 7) out[col++] = ' ';
  }
  while (col < kTextColumn) out[col++] = ' ';
  out[col++] = '|';
  for (size_t i = 0; i < n; i++) out[col++] = p[i] < 32 || p[i] > 126 ? '.' : static_cast<char>(p[i]);
  out[col++] = '|';
  out[col++] = '\n';
  out[col] = 0;
  return offset + n;
}

char *mem_hexdump_str(const void *data, size_t length) {
  size_t lines = (length + kBytesPerLine - 1) / kBytesPerLine;
  if (lines > (SIZE_MAX - 1) / kLineMax) return nullptr;
  auto *text = static_cast<char *>(os_malloc(lines * kLineMax + 1));
  if (text == nullptr) return nullptr;
  size_t used = 0, off = 0;
  text[0] = 0;
  char line[256];
  while ((off = mem_hexdump_line(data, length, off, line, sizeof line)) != 0) {
    size_t len = strlen(line);
    memcpy(text + used, line, len + 1);
    used += len;
  }
  return text;
}

char *mem_c_array_str(const void *data, size_t length, const char *name) {
  if (length == 0) return nullptr;
  if (name == nullptr) name = "";
  const auto *p = static_cast<const unsigned char *>(data);
  // Head, 6 characters a value, a 5-character row break per 16 values, tail.
  size_t rows = length / kBytesPerLine + 1;
  if (length > (SIZE_MAX / 2 - strlen(name)) / 8) return nullptr;
  size_t size = strlen(name) + 48 + length * 6 + rows * 5;
  auto *text = static_cast<char *>(os_malloc(size));
  if (text == nullptr) return nullptr;
  int head = snprintf(text, size, "uint8_t %s[%zu] = {\n    ", name, length);
  size_t used = head > 0 ? static_cast<size_t>(head) : 0;
  for (size_t i = 0; i < length; i++) {
    memcpy(text + used, "0x", 2);
    text[used + 2] = kHex[p[i] >> 4];
    text[used + 3] = kHex[p[i] & 0xf];
    memcpy(text + used + 4, ", ", 2);
    used += 6;
    if ((i + 1) % kBytesPerLine == 0) {
      memcpy(text + used, "\n    ", 5);
      used += 5;
    }
  }
  used -= length % kBytesPerLine == 0 ? 7 : 2;  // the last separator (and row break)
  memcpy(text + used, "\n};\n", 5);
  return text;
}
