// The block ring queue: variable-length blocks in fixed-width slots of one
// memory area; writers never block (the oldest block is overwritten and
// counted as dropped), readers take one block, several, or all by callback.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "libpal/os/posix/os_mutex.h"
#include "libpal/os/posix/os_pcond.h"

// Invariants: write_idx - read_idx == count <= depth; queued holds the sum of
// the queued blocks' lengths (read without the lock by waiting readers).
struct rbuf_t {
  uint32_t all_size;
  uint32_t BlockSize;  // block size plus the header bytes
  uint32_t count;
  uint32_t depth;      // slots: all_size / BlockSize, at least 2
  uint8_t *data;
  uint64_t read_idx, write_idx;
  uint64_t bytes_written, blocks_written, bytes_read, read_calls, bytes_dropped, blocks_dropped;
  std::atomic<uint32_t> queued;
  mutex_t lock;
  pcond_t *readable, *writable;
  int wide;     // 1 with 4-byte headers
  int bs_byte;  // header bytes: 2 or 4
};

// The order rbuf_get_stat hands the statistics out in.
struct rbuf_stat_t {
  uint64_t bytes_written, bytes_read, bytes_dropped, blocks_written, read_calls, blocks_dropped;
};

// Walks the output of rbuf_read (2-byte headers).
struct rbuf_iter_t {
  const uint8_t *buf;
  size_t len;
  size_t pos;
};

rbuf_t *rbuf_init(uint32_t all_size, uint32_t block_size);
int rbuf_exit(rbuf_t *h);
int rbuf_clear(rbuf_t *h);
// The new block's bytes with the lock held; rbuf_unlock releases it.
void *rbuf_alloc_lock(rbuf_t *h, uint32_t size);
void rbuf_unlock(rbuf_t *h);
int rbuf_write(rbuf_t *h, const void *block, uint32_t size);
int rbuf_write_wait(rbuf_t *h, const void *block, uint32_t size, int ms);
// type: 0 whole slots (header and data), 1 one block's data, 2 callback for
// every block, 3 as many blocks' data as fit. Bytes delivered (0 for 2), -1
// on a bad argument.
typedef void (*rbuf_cb_t)(const void *data, uint32_t len);
int rbuf_read_imp(rbuf_t *h, void *dest, uint32_t len, int type, int ms);
int rbuf_read_block(rbuf_t *h, void *buf, uint32_t len);
int rbuf_read_block_wait(rbuf_t *h, void *buf, uint32_t len, int ms);
int rbuf_read_cb(rbuf_t *h, rbuf_cb_t cb);
int rbuf_read(rbuf_t *h, void *buf, uint32_t len);
int rbuf_read_data(rbuf_t *h, void *buf, uint32_t len);
int rbuf_read_data_wait(rbuf_t *h, void *buf, uint32_t len, int ms);
bool rbuf_is_full(rbuf_t *h);
bool rbuf_is_empty(rbuf_t *h);
uint32_t rbuf_get_len(rbuf_t *h);
bool rbuf_has_drop(rbuf_t *h);
uint64_t rbuf_get_drop_count(rbuf_t *h);
int rbuf_get_stat(rbuf_t *h, rbuf_stat_t *out);
const void *rbuf_block_next(rbuf_iter_t *it, uint32_t *out_len);
