// Private pieces of the digest module: the whole-file reader and the text
// form of a digest context shared by MD5 and SM3.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

// Reads path as a file object in 2 MiB blocks, handing each to fn, and stops
// after the first block shorter than that. -1 when the open or a read fails.
int hash_file_blocks(const char *path, const std::function<void(const unsigned char *, size_t)> &fn);

// A context as "%x," fields (the last comma dropped): words, then bytes.
void hash_ctx_save(const uint32_t *words, int nwords, const uint8_t *bytes, int nbytes, char *out, size_t size);
// Fills words and bytes from exactly nwords + nbytes hexadecimal fields; -1 otherwise.
int hash_ctx_load(const char *text, uint32_t *words, int nwords, uint8_t *bytes, int nbytes);

// The number of bytes in a two-word (low, high) byte or bit count.
inline uint64_t hash_count64(const uint32_t c[2]) { return (uint64_t)c[1] << 32 | c[0]; }
inline void hash_count_add(uint32_t c[2], uint64_t n) {
  uint64_t v = hash_count64(c) + n;
  c[0] = (uint32_t)v;
  c[1] = (uint32_t)(v >> 32);
}

// The carry-less multiplication form of the CRC-32 register update, when
// the processor has it: len at least 64 and a multiple of 16.
bool crc32_clmul_usable();
uint32_t crc32_clmul(uint32_t reg, const unsigned char *p, size_t len);

// Feeds len bytes to a digest with a 64-byte block buffer that holds used
// bytes: whole blocks go to block() straight from the data, the rest waits
// in the buffer.
template <typename Block>
inline void hash_feed(uint8_t buffer[64], size_t used, const unsigned char *p, size_t len, Block block) {
  if (used) {
    size_t take = len < 64 - used ? len : 64 - used;
    memcpy(buffer + used, p, take);
    p += take, len -= take, used += take;
    if (used < 64) return;
    block(buffer);
  }
  for (; len >= 64; p += 64, len -= 64) block(p);
  if (len) memcpy(buffer, p, len);
}
