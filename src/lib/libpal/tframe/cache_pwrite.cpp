// The cached positional writer: a run of contiguous bytes in one buffer,
// flushed when a write does not continue it, would overflow it, or is large.
#include "libpal/tframe/cache_pwrite.h"

#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

cache_pwrite_t *cache_pwrite_init(const cache_pwrite_param_t *param) {
  auto *w = static_cast<cache_pwrite_t *>(os_malloc0(sizeof(cache_pwrite_t)));
  if (w == nullptr) return nullptr;
  w->buf = static_cast<uint8_t *>(os_malloc(param->capacity ? param->capacity : 1));
  if (w->buf == nullptr) {
    os_free(w);
    return nullptr;
  }
  w->capacity = param->capacity;
  w->ctx = param->ctx;
  w->write = param->write;
  return w;
}

ssize_t cache_pwrite_fflush(cache_pwrite_t *w) {
  PL_ASSERT_RET_TAG("pal", w != nullptr, "ctx != NULL", -1);
  if (w->used == 0) return 0;
  ssize_t r = w->write(w->ctx, w->buf, w->used, (int64_t)w->off);
  if (r < 0) return -1;
  if ((size_t)r < w->used) {
    // A short write keeps the rest buffered at its own offset.
    memmove(w->buf, w->buf + r, w->used - (size_t)r);
    w->used -= (size_t)r;
    w->off += (uint64_t)r;
    return -1;
  }
  w->used = 0;
  return r;
}

int cache_pwrite_close(cache_pwrite_t *w) {
  PL_ASSERT_RET_TAG("pal", w != nullptr, "ctx != NULL", -1);
  ssize_t r = cache_pwrite_fflush(w);
  os_free(w->buf);
  os_free(w);
  return r < 0 ? -1 : 0;
}

ssize_t cache_pwrite(cache_pwrite_t *w, const void *data, size_t n, int64_t off) {
  PL_ASSERT_RET_TAG("pal", w != nullptr, "ctx != NULL", -1);
  if (off < 0) return -1;
  if (n >= w->capacity) {
    if (cache_pwrite_fflush(w) < 0) return -1;
    return w->write(w->ctx, data, n, off);
  }
  if (w->used && ((uint64_t)off != w->off + w->used || w->used + n > w->capacity)) {
    if (cache_pwrite_fflush(w) < 0) return -1;
  }
  if (w->used == 0) w->off = (uint64_t)off;
  memcpy(w->buf + w->used, data, n);
  w->used += n;
  return (ssize_t)n;
}
