// Allocator hooks and the small wrappers that every allocation goes through.
#include "libpal/memory/os_malloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "liblog/log2.h"

// Routes allocation through three function pointers that start out as the system allocator with
// failure logging. The wrappers add zeroing, copying, string duplication and printing into a fresh
// block, and mostly reach the hooks through os_malloc, os_realloc and os_free. The pointers are
// plain shared state without a lock.
static pl_malloc_fn g_malloc = _malloc;
static pl_realloc_fn g_realloc = _realloc;
static pl_free_fn g_free = _free;

// A block is freed by whichever hook is installed at that moment, so the set must be in place
// before the first allocation, or the new free must accept the old blocks.
void pl_malloc_init(pl_malloc_fn m, pl_realloc_fn r, pl_free_fn f) {
  PL_ASSERT_TAG("pal", m != NULL, "m!=NULL");
  PL_ASSERT_TAG("pal", r != NULL, "r!=NULL");
  PL_ASSERT_TAG("pal", f != NULL, "f!=NULL");
  g_malloc = m;
  g_realloc = r;
  g_free = f;
}

void *_malloc(size_t size) {
  void *p = malloc(size);
  if (p == nullptr) {
    // %zu: a 64-bit size must not show as its low 32 bits.
    log2_printf(NULL, LOG_LV_ERR, "pal", __FILE__, __LINE__, __func__, "size=%zu malloc failed\n", size);
    pl_dump_stack();
  }
  return p;
}

void *_realloc(void *ptr, size_t size) {
  void *p = realloc(ptr, size);
  // A null result for size 0 is not reported, since realloc may return null there without having
  // failed.
  if (p == nullptr && size != 0) {
    log2_printf(NULL, LOG_LV_ERR, "pal", __FILE__, __LINE__, __func__,
                "ptr=%p size=%zu realloc failed\n", ptr, size);
    pl_dump_stack();
  }
  return p;
}

void _free(void *ptr) { free(ptr); }

void *os_malloc(size_t size) { return g_malloc(size); }
void os_free(void *ptr) { g_free(ptr); }
void *os_realloc(void *ptr, size_t size) { return g_realloc(ptr, size); }

void *os_malloc0(size_t size) {
  void *p = os_malloc(size);
  if (p != nullptr) memset(p, 0, size);
  return p;
}

void *os_malloc0_direct(size_t size) {
  void *p = g_malloc(size);
  if (p != nullptr) memset(p, 0, size);
  return p;
}

// The product limit stays at 32 bits, as callers were written for it.
void *os_calloc(size_t count, size_t size) {
  unsigned long long n = (unsigned long long)count * size;
  // Dividing back detects a product that wrapped in 64 bits, and the size test avoids dividing by
  // zero. 65536 * 65536 is 4294967296, one above the limit, and gives null.
  if ((size != 0 && n / size != count) || n > 0xffffffffULL) return nullptr;
  return os_malloc0((size_t)n);
}

void *os_realloc0(void *ptr, size_t size) {
  // Bytes gained by growing are not zeroed; each call logs that and then acts as os_realloc.
  log2_printf(NULL, LOG_LV_ERR, "pal", __FILE__, __LINE__, __func__,
              "_realloc not support extend mem clear 0");
  return os_realloc(ptr, size);
}

void *os_memdup(const void *src, size_t size) {
  // A null source is accepted only with size 0, where nothing is copied.
  if (src == nullptr && size != 0) return nullptr;
  void *p = os_malloc(size);
  if (p != nullptr && size != 0) memcpy(p, src, size);
  return p;
}

char *os_strdup(const char *str) {
  if (str == nullptr) return nullptr;
  return static_cast<char *>(os_memdup(str, strlen(str) + 1));
}

char *os_strdup_empty() { return static_cast<char *>(os_malloc0(1)); }

size_t os_strnlen(const char *str, size_t max) {
  if (str == nullptr) return 0;
  // The search stops after max bytes, so str needs no NUL within them.
  const void *z = memchr(str, 0, max);
  return z ? (size_t)(static_cast<const char *>(z) - str) : max;
}

char *os_strndup(const char *str, size_t max) {
  if (str == nullptr) return nullptr;
  size_t n = os_strnlen(str, max);
  // The copy always ends with a NUL: "hello" with max 3 takes 4 bytes and gives "hel".
  char *p = static_cast<char *>(os_malloc(n + 1));
  if (p == nullptr) return nullptr;
  memcpy(p, str, n);
  p[n] = 0;
  return p;
}

int os_vsnprintf(char *buf, size_t size, const char *fmt, va_list args) {
  return vsnprintf(buf, size, fmt, args);
}

int os_vasprintf_imp(char **out, const char *fmt, va_list args, void *alloc, void *ctx) {
  if (out == nullptr) return -1;
  *out = nullptr;
  if (fmt == nullptr || alloc == nullptr) return -1;
  va_list measure;
  // Formatting consumes a va_list, so the measuring and the filling pass each work on their own
  // copy of args.
  va_copy(measure, args);
  int n = vsnprintf(nullptr, 0, fmt, measure);
  va_end(measure);
  if (n < 0) {
    log2_printf(NULL, LOG_LV_ERR, "pal", __FILE__, __LINE__, __func__, "fmt=[%s] vsnprintf failed\n", fmt);
    pl_dump_stack();
    return -1;
  }
  // The measured length excludes the NUL: "%d" with 42 measures 2 and asks for 3 bytes. alloc must
  // really have the signature that ctx selects.
  void *block = ctx == nullptr ? reinterpret_cast<void *(*)(size_t)>(alloc)((size_t)n + 1)
                               : reinterpret_cast<void *(*)(void *, size_t)>(alloc)(ctx, (size_t)n + 1);
  if (block == nullptr) return -1;
  va_list fill;
  va_copy(fill, args);
  int m = vsnprintf(static_cast<char *>(block), (size_t)n + 1, fmt, fill);
  va_end(fill);
  if (m < 0) {
    log2_printf(NULL, LOG_LV_ERR, "pal", __FILE__, __LINE__, __func__, "fmt=[%s] vsnprintf failed\n", fmt);
    pl_dump_stack();
    // Without ctx the block goes back through os_free, so alloc must return blocks that os_free
    // accepts; a block from ctx is left to its owner.
    if (ctx == nullptr) os_free(block);
    return -1;
  }
  *out = static_cast<char *>(block);
  return m;
}

int os_vasprintf(char **out, const char *fmt, va_list args) {
  return os_vasprintf_imp(out, fmt, args, reinterpret_cast<void *>(&os_malloc), nullptr);
}

int os_vasprintf_hook(char **out, const char *fmt, va_list args) {
  // Passes the installed hook itself, whereas os_vasprintf passes the os_malloc wrapper.
  return os_vasprintf_imp(out, fmt, args, reinterpret_cast<void *>(g_malloc), nullptr);
}

int os_asprintf(char **out, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = os_vasprintf(out, fmt, ap);
  va_end(ap);
  return n;
}
