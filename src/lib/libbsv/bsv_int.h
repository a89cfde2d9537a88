// Pieces shared by the files of the binary record library: the descriptor
// texts of the built-in types and byte-order helpers.
#pragma once
#include <cstdint>
#include <cstring>

inline constexpr const char *kBsvLogDesc =
    "sec-u64,usec-u32,pid-u32,tid-u32,level-u8,tag|tid_name|file|line|func|msg-str";

template <typename T>
inline T bsv_bswap(T v) {
  if constexpr (sizeof(T) == 2) return (T)__builtin_bswap16(v);
  if constexpr (sizeof(T) == 4) return (T)__builtin_bswap32(v);
  if constexpr (sizeof(T) == 8) return (T)__builtin_bswap64(v);
  return v;
}

template <typename T>
inline T bsv_load(const uint8_t *p, bool swap) {
  T v;
  memcpy(&v, p, sizeof v);
  return swap ? bsv_bswap(v) : v;
}

template <typename T>
inline void bsv_store(uint8_t *p, T v) {
  memcpy(p, &v, sizeof v);
}
