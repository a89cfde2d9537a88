// Test helper: bytes as lower-case hexadecimal text, for comparing digests
// and cipher output with published vectors.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline std::string hex(const uint8_t *d, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; i++) snprintf(b, sizeof b, "%02x", d[i]), s += b;
  return s;
}
