// The memory pipe: one buffer growing in 4096-byte steps, a read position,
// and a write that first drops what was read.
#include "libnet/net_mem.h"

#include <cstring>

#include "libpal/memory/os_malloc.h"

namespace {
// Bytes pass through one heap buffer: a write slides the unread bytes to the front and appends,
// while a read only moves the read position forward. Nothing here locks, so callers on different
// threads must take turns.
constexpr size_t kStep = 4096;
}

net_mem_pipe_t *net_mem_new() { return static_cast<net_mem_pipe_t *>(os_calloc(1, sizeof(net_mem_pipe_t))); }

void net_mem_free(net_mem_pipe_t *m) {
  if (m == nullptr) return;
  os_free(m->data);
  os_free(m);
}

int net_mem_read(net_mem_pipe_t *m, void *buf, int n) {
  if (m == nullptr || n < 0) return -1;
  size_t k = m->size - m->rpos;
  if (k > (size_t)n) k = (size_t)n;
  if (k > 0) memcpy(buf, m->data + m->rpos, k);
  m->rpos += k;
  m->written = 0;
  return (int)k;
}

int net_mem_write(net_mem_pipe_t *m, const void *data, int n) {
  if (m == nullptr || n < 0) return -1;
  if (m->rpos > 0) {
    memmove(m->data, m->data + m->rpos, m->size - m->rpos);
    m->size -= m->rpos;
    m->rpos = 0;
  }
  const size_t need = m->size + (size_t)n;
  if (need > m->capacity) {
    // Rounds the need up to a whole step: 4097 bytes give (4097 + 4095) / 4096 * 4096 = 8192, and
    // exactly 4096 stay 4096.
    size_t cap = (need + kStep - 1) / kStep * kStep;
    char *p = static_cast<char *>(os_realloc(m->data, cap));
    // The fields change only after the growth has succeeded, so a failure leaves the old pointer
    // and capacity in place.
    if (p == nullptr) return -1;
    m->data = p;
    m->capacity = cap;
  }
  memcpy(m->data + m->size, data, (size_t)n);
  m->size = need;
  m->written += (size_t)n;
  return n;
}
