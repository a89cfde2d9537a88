// The memory reader and writer that connect the stages of an in-process pipeline.
// The writer's buffer grows to twice the need, in 4096-byte steps, so a stage's output costs amortised
// constant time per byte; its block moves to the next stage's reader as it is.
#include "libpal/string/mem_rw.h"

#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/mem_buf.h"
#include "libpal/memory/os_malloc.h"

namespace {

// The writer's three fields as a byte buffer for one operation, written
// back when the scope ends. Capacities stay 32-bit counts.
class buf_view {
 public:
  explicit buf_view(mem_writer_t *w) : w_(w), b_{w->data, w->length, w->capacity} {}
  ~buf_view() {
    w_->data = b_.data;
    w_->length = (uint32_t)b_.length;
    w_->capacity = (uint32_t)b_.capacity;
  }
  mem_buf_t *get() { return &b_; }

 private:
  mem_writer_t *w_;
  mem_buf_t b_;
};

constexpr uint64_t kMaxCapacity = UINT32_MAX - (MEM_BUF_BLOCK - 1);

}  // namespace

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
  if (n > kMaxCapacity) return -1;
  buf_view v(w);
  return mem_buf_reserve(v.get(), (size_t)n);
}

mem_writer_t *mem_writer_new() {
  auto *w = static_cast<mem_writer_t *>(os_malloc0(sizeof(mem_writer_t)));
  if (w == NULL) return NULL;
  if (writer_reserve(w, MEM_BUF_BLOCK) < 0) {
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
  uint64_t need = (uint64_t)w->length + n + 1;
  if (need > w->capacity) {
    uint64_t want = need * 2;  // doubling keeps appends amortised constant time
    if (writer_reserve(w, want <= kMaxCapacity ? want : need) < 0) return -1;
  }
  buf_view v(w);
  return mem_buf_append(v.get(), data, n) == 0 ? (int)n : -1;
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
