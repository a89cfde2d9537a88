// Growable byte buffer: reservation in whole blocks and doubling growth, so
// appending costs amortised constant time per byte.
#include "libpal/memory/mem_buf.h"

#include <cstdint>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

void mem_buf_zero(mem_buf_t *b) {
  PL_ASSERT_RET(b != NULL, );
  b->data = nullptr;
  b->length = 0;
  b->capacity = 0;
}

int mem_buf_init(mem_buf_t *b, size_t n) {
  PL_ASSERT_RET(b != NULL, -1);
  mem_buf_zero(b);
  return mem_buf_reserve(b, n);
}

int mem_buf_reserve(mem_buf_t *b, size_t n) {
  PL_ASSERT_RET(b != NULL, -1);
  if (b->capacity >= n) return 0;
  if (n > SIZE_MAX - (MEM_BUF_BLOCK - 1)) return -1;
  size_t cap = (n + MEM_BUF_BLOCK - 1) / MEM_BUF_BLOCK * MEM_BUF_BLOCK;
  auto *d = static_cast<char *>(os_realloc(b->data, cap));
  if (d == nullptr) return -1;
  if (b->data == nullptr) d[0] = 0;  // a fresh buffer reads as the empty text
  b->data = d;
  b->capacity = cap;
  return 0;
}

int mem_buf_append(mem_buf_t *b, const void *data, size_t n) {
  PL_ASSERT_RET(b != NULL && (data != NULL || n == 0), -1);
  if (b->capacity == 0 && mem_buf_reserve(b, MEM_BUF_BLOCK) < 0) return -1;
  if (n > SIZE_MAX / 2 - b->length - 1) return -1;
  size_t need = b->length + n + 1;
  if (need > b->capacity && mem_buf_reserve(b, need * 2) < 0) return -1;
  if (n) memcpy(b->data + b->length, data, n);
  b->length += n;
  b->data[b->length] = 0;
  return 0;
}

// Room for the NUL is reserved too: a length that fills whole blocks would
// otherwise leave the text unterminated.
int mem_buf_set_len(mem_buf_t *b, size_t n) {
  PL_ASSERT_RET(b != NULL && n < SIZE_MAX, -1);
  if (mem_buf_reserve(b, n + 1) < 0) return -1;
  b->length = n;
  b->data[n] = 0;
  return 0;
}

void mem_buf_clear(mem_buf_t *b) {
  PL_ASSERT_RET(b != NULL, );
  b->length = 0;
  if (b->data) b->data[0] = 0;
}

void mem_buf_free(mem_buf_t *b) {
  PL_ASSERT_RET(b != NULL, );
  os_free(b->data);
  mem_buf_zero(b);
}
