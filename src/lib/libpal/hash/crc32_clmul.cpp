// CRC-32 by carry-less multiplication: four 128-bit lanes folded over 64
// bytes per step, then folded to 32 bits with a Barrett reduction. Used when
// the processor has PCLMULQDQ; the table form handles the rest.
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "libpal/hash/hash_int.h"

namespace {
// Folding constants of the reflected polynomial 0xEDB88320 (x^n mod P for
// the fold distances), and P with its Barrett quotient.
alignas(16) constexpr uint64_t kK1K2[2] = {0x0154442bd4, 0x01c6e41596};
alignas(16) constexpr uint64_t kK3K4[2] = {0x01751997d0, 0x00ccaa009e};
alignas(16) constexpr uint64_t kK5K0[2] = {0x0163cd6124, 0x0000000000};
alignas(16) constexpr uint64_t kPoly[2] = {0x01db710641, 0x01f7011641};

using v128 = __m128i;
[[gnu::target("pclmul,sse4.1")]] inline v128 fold(v128 x, v128 k, v128 next) {
  v128 lo = _mm_clmulepi64_si128(x, k, 0x00);
  v128 hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}
}  // namespace

bool crc32_clmul_usable() {
  static const bool ok = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return ok;
}

// reg is the running (inverted) register; len is at least 64 and a multiple of 16.
[[gnu::target("pclmul,sse4.1")]] uint32_t crc32_clmul(uint32_t reg, const unsigned char *p, size_t len) {
  auto load = [](const unsigned char *q) { return _mm_loadu_si128(reinterpret_cast<const v128 *>(q)); };
  v128 x1 = load(p), x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128((int)reg));
  v128 k = _mm_load_si128(reinterpret_cast<const v128 *>(kK1K2));
  p += 64, len -= 64;
  for (; len >= 64; p += 64, len -= 64) {
    x1 = fold(x1, k, load(p));
    x2 = fold(x2, k, load(p + 16));
    x3 = fold(x3, k, load(p + 32));
    x4 = fold(x4, k, load(p + 48));
  }
  k = _mm_load_si128(reinterpret_cast<const v128 *>(kK3K4));
  x1 = fold(x1, k, x2);
  x1 = fold(x1, k, x3);
  x1 = fold(x1, k, x4);
  for (; len >= 16; p += 16, len -= 16) x1 = fold(x1, k, load(p));
  // 128 bits to 64.
  v128 x = _mm_clmulepi64_si128(x1, k, 0x10);
  const v128 mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x);
  k = _mm_loadl_epi64(reinterpret_cast<const v128 *>(kK5K0));
  x = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, mask32);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x00), x);
  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const v128 *>(kPoly));
  x = _mm_and_si128(x1, mask32);
  x = _mm_clmulepi64_si128(x, k, 0x10);
  x = _mm_and_si128(x, mask32);
  x = _mm_clmulepi64_si128(x, k, 0x00);
  x1 = _mm_xor_si128(x1, x);
  return (uint32_t)_mm_extract_epi32(x1, 1);
}
