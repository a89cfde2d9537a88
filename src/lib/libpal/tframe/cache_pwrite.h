// The cached positional writer: contiguous positional writes collected and
// handed to the write procedure in one call. One owner, no lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef ssize_t (*cache_pwrite_fn)(void *ctx, const void *data, size_t len, int64_t off);

struct cache_pwrite_param_t {
  size_t capacity;
  void *ctx;
  cache_pwrite_fn write;
};

// Nothing reaches the destination before a flush, a large write or close.
struct cache_pwrite_t {
  uint8_t *buf;
  size_t capacity;
  size_t used;
  uint64_t off;  // file offset of the buffered bytes
  void *ctx;
  cache_pwrite_fn write;
};

cache_pwrite_t *cache_pwrite_init(const cache_pwrite_param_t *param);
// 0 when nothing is buffered, else the write's result; the bytes stay
// buffered when it fails (-1), or when it wrote only part of them.
ssize_t cache_pwrite_fflush(cache_pwrite_t *w);
// Flushes and frees; -1 when the last flush failed (the bytes are lost).
int cache_pwrite_close(cache_pwrite_t *w);
ssize_t cache_pwrite(cache_pwrite_t *w, const void *data, size_t len, int64_t off);
