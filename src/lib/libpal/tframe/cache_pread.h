// The cached positional reader: a read-ahead window over a positional read
// procedure, so many small reads become few large ones. One owner, no lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef ssize_t (*cache_pread_fn)(void *ctx, void *buf, size_t len, int64_t off);

struct cache_pread_param_t {
  size_t window;       // 0 gives 2 MiB
  uint64_t file_size;  // 0: not known
  void *ctx;
  cache_pread_fn read;
};

// Invariant: pos <= valid <= window; valid == 0 means the window is empty,
// and then pos is 0.
struct cache_pread_t {
  size_t window;
  uint8_t *buf;
  size_t pos;
  size_t valid;
  uint64_t file_size;
  uint64_t win_off;  // file offset of the window's first byte
  void *ctx;
  cache_pread_fn read;
};

cache_pread_t *cache_pread_init(const cache_pread_param_t *param);
int cache_pread_close(cache_pread_t *r);
int cache_pread_fflush(cache_pread_t *r);
// Bytes delivered; -1 when the read procedure fails before any byte came.
ssize_t cache_pread(cache_pread_t *r, void *buf, size_t len, int64_t off);
