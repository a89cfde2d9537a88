// The cached positional reader: continue from the window when a read goes on
// where the last one stopped, else refill it at the new offset.
#include "libpal/tframe/cache_pread.h"

#include <algorithm>
#include <cstring>

#include "libpal/memory/os_malloc.h"

namespace {
// Serves small sequential reads from a read-ahead window. A read that starts exactly where the
// last one stopped copies from the window first; another offset discards it, even one inside it.
// What is still missing comes from one refill at the current offset, cut at the file size when
// known. Reads of a window or more go straight to the read procedure.
void empty(cache_pread_t *r) { r->pos = r->valid = 0; }
}  // namespace

cache_pread_t *cache_pread_init(const cache_pread_param_t *param) {
  auto *r = static_cast<cache_pread_t *>(os_malloc0(sizeof(cache_pread_t)));
  if (r == nullptr) return nullptr;
  r->window = param->window ? param->window : 2097152;
  r->buf = static_cast<uint8_t *>(os_malloc(r->window));
  if (r->buf == nullptr) {
    os_free(r);
    return nullptr;
  }
  r->file_size = param->file_size;
  r->ctx = param->ctx;
  r->read = param->read;
  return r;
}

int cache_pread_close(cache_pread_t *r) {
  if (r == nullptr) return 0;
  os_free(r->buf);
  os_free(r);
  return 0;
}

int cache_pread_fflush(cache_pread_t *r) {
  if (r) empty(r);
  return 0;
}

ssize_t cache_pread(cache_pread_t *r, void *buf, size_t n, int64_t off) {
  if (r == nullptr || buf == nullptr || off < 0) return -1;
  if (n >= r->window) {
    empty(r);
    return r->read(r->ctx, buf, n, off);
  }
  auto *out = static_cast<uint8_t *>(buf);
  size_t done = 0;
  if (r->valid) {
    if ((uint64_t)off == r->win_off + r->pos) {
      size_t take = std::min(n, r->valid - r->pos);
      memcpy(out, r->buf + r->pos, take);
      r->pos += take;
      done = take;
      if (r->pos == r->valid) empty(r);
      if (done == n) return (ssize_t)n;
      off += (int64_t)take;
    } else {
      empty(r);
    }
  }
  // The window is empty at this point, so overwriting it loses nothing. With a 100-byte window at
  // 0 and 40 bytes consumed, a read of 80 at 40 copies 60, then refills at 100 for the other 20.
  size_t len = r->window;
  if (r->file_size) len = (uint64_t)off >= r->file_size ? 0 : (size_t)std::min<uint64_t>(len, r->file_size - (uint64_t)off);
  if (len == 0) return (ssize_t)done;
  ssize_t got = r->read(r->ctx, r->buf, len, off);
  if (got < 0) return done ? (ssize_t)done : -1;  // bytes already copied are still delivered
  size_t take = std::min(n - done, (size_t)got);
  memcpy(out + done, r->buf, take);
  r->win_off = (uint64_t)off;
  // Also covers a result of 0, which must leave the window empty.
  if (take == (size_t)got) {
    empty(r);
  } else {
    r->pos = take;
    r->valid = (size_t)got;
  }
  return (ssize_t)(done + take);
}
