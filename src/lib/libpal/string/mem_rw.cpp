// The memory reader and writer that connect the stages of an in-process pipeline.
// The writer's buffer grows to twice the need, in 4096-byte steps, so a stage's output costs amortised
// constant time per byte; its block moves to the next stage's reader as it is.
#include "libpal/string/mem_rw.h"

#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

enum : uint32_t { MEM_RW_BLOCK = 4096 };

mem_reader_t *mem_reader_new(const void *data, size_t length) {
  PL_ASSERT_RET(data != NULL || length == 0, NULL);
  PL_ASSERT_RET(length < UINT32_MAX, NULL);
  auto *r = static_cast<mem_reader_t *>(os_malloc0(sizeof(mem_reader_t)));
  if (r == NULL) return NULL;
  r->data = static_cast<char *>(os_malloc(length + 1));
  if (r->data == NULL) {
    os_free(r);
    return NULL;
  }
  if (length) memcpy(r->data, data, length);
  r->data[length] = 0;
  r->length = (uint32_t)length;
  return r;
}

int mem_reader_free(mem_reader_t *r) {
  if (r == NULL) return 0;
  os_free(r->data);
  os_free(r);
  return 0;
}

int mem_reader_read(mem_reader_t *r, void *dst, size_t n) {
  PL_ASSERT_RET(r != NULL && (dst != NULL || n == 0), -1);
  size_t left = r->length - r->pos;
  if (n > left) n = left;
  if (n > INT32_MAX) n = INT32_MAX;
  if (n == 0) return 0;
  memcpy(dst, r->data + r->pos, n);
  r->pos += (uint32_t)n;
  return (int)n;
}

int mem_reader_load(mem_reader_t *r, mem_writer_t *w) {
  PL_ASSERT_RET(r != NULL && w != NULL, -1);
  os_free(r->data);
  r->data = w->data;
  r->length = w->data != NULL ? w->length : 0;
  r->pos = 0;
  w->data = NULL;
  w->length = w->capacity = 0;
  return 0;
}

// Capacity becomes n rounded up to the block size; -1 leaves the buffer as it was.
static int writer_reserve(mem_writer_t *w, uint64_t n) {
  if (n <= w->capacity) return 0;
  uint64_t cap = (n + MEM_RW_BLOCK - 1) / MEM_RW_BLOCK * MEM_RW_BLOCK;
  if (cap > UINT32_MAX) return -1;
  auto *d = static_cast<char *>(os_realloc(w->data, (size_t)cap));
  if (d == NULL) return -1;
  if (w->data == NULL) d[0] = 0;
  w->data = d;
  w->capacity = (uint32_t)cap;
  return 0;
}

mem_writer_t *mem_writer_new() {
  auto *w = static_cast<mem_writer_t *>(os_malloc0(sizeof(mem_writer_t)));
  if (w == NULL) return NULL;
  if (writer_reserve(w, MEM_RW_BLOCK) < 0) {
    os_free(w);
    return NULL;
  }
  return w;
}

int mem_writer_free(mem_writer_t *w) {
  if (w == NULL) return 0;
  os_free(w->data);
  os_free(w);
  return 0;
}

int mem_writer_write(mem_writer_t *w, const void *data, size_t n) {
  PL_ASSERT_RET(w != NULL && (data != NULL || n == 0), -1);
  if (n > INT32_MAX) return -1;
  if (w->capacity == 0 && writer_reserve(w, MEM_RW_BLOCK) < 0) return -1;
  uint64_t need = (uint64_t)w->length + n + 1;
  if (need > w->capacity) {
    uint64_t want = need * 2;
    if (writer_reserve(w, want <= UINT32_MAX ? want : need) < 0) return -1;
  }
  if (n) memcpy(w->data + w->length, data, n);
  w->length += (uint32_t)n;
  w->data[w->length] = 0;
  return (int)n;
}

int mem_writer_detach(mem_writer_t *w, char **out) {
  PL_ASSERT_RET(w != NULL && out != NULL, -1);
  *out = NULL;
  if (w->length != 0)
    *out = w->data;
  else
    os_free(w->data);
  w->data = NULL;
  w->length = w->capacity = 0;
  return 0;
}

int mem_writer_clear(mem_writer_t *w) {
  PL_ASSERT_RET(w != NULL, -1);
  w->length = 0;
  if (w->data != NULL) w->data[0] = 0;
  return 0;
}
