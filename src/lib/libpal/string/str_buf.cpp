// The string builder: creation, growth, formatted appends and the small edits at its end.
// Growth policy: x4 while the size is below 64 KiB, then x2, so small builders reach a useful size in few steps
// and big ones waste at most half; appending costs amortised constant time per byte.
#include "libpal/string/str_buf.h"

#include <cstdio>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_line_replace.h"

str_buf_t *str_buf_new() {
  auto *b = static_cast<str_buf_t *>(os_malloc0(sizeof(str_buf_t)));
  if (b == NULL) return NULL;
  b->text = static_cast<char *>(os_malloc0(STR_BUF_INIT_SIZE));
  if (b->text == NULL) {
    os_free(b);
    return NULL;
  }
  b->size = STR_BUF_INIT_SIZE;
  return b;
}

int str_buf_free(str_buf_t *b) {
  if (b == NULL) return 0;
  os_free(b->text);
  os_free(b);
  return 0;
}

char *str_buf_detach(str_buf_t *b) {
  if (b == NULL) return NULL;
  char *t = b->text;
  if (b->length == 0) {
    os_free(t);
    t = NULL;
  }
  os_free(b);
  return t;
}

char *str_buf_detach_str(str_buf_t *b) {
  if (b == NULL) return NULL;
  if (b->length == 0) {
    str_buf_free(b);
    return os_strdup_empty();
  }
  return str_buf_detach(b);
}

int str_buf_clear(str_buf_t *b) {
  PL_ASSERT_RET(b != NULL, -1);
  b->length = 0;
  b->text[0] = 0;
  if (b->size > 1) b->text[1] = 0;
  return 0;
}

char *str_buf_get(str_buf_t *b) { return b != NULL && b->length != 0 ? b->text : NULL; }

// Makes room for need bytes (text and NUL). Sizes are 32-bit: a need beyond that is refused rather than wrapped.
static int str_buf_reserve(str_buf_t *b, uint64_t need) {
  if (need <= b->size) return 0;
  if (need > UINT32_MAX) {
    PL_LOG(LOG_LV_ERR, "pal", "length=%u need=%llu too large\n", b->length, (unsigned long long)need);
    return -1;
  }
  uint64_t n = b->size != 0 ? b->size : (uint32_t)STR_BUF_INIT_SIZE;
  while (n <= need) n *= n < 0x10000 ? 4 : 2;
  if (n > UINT32_MAX) n = UINT32_MAX;
  auto *t = static_cast<char *>(os_realloc(b->text, (size_t)n));
  if (t == NULL) return -1;
  memset(t + b->size, 0, (size_t)(n - b->size));
  b->text = t;
  b->size = (uint32_t)n;
  return 0;
}

int str_buf_append_grow(str_buf_t *b, const void *data, size_t n) {
  PL_ASSERT_RET(b != NULL, -1);
  if (n == 0) return 0;
  PL_ASSERT_RET(data != NULL, -1);
  if (n > UINT32_MAX) {
    PL_LOG(LOG_LV_ERR, "pal", "length=%u n=%zu too large\n", b->length, n);
    return -1;
  }
  // Appending a part of the builder's own text must survive the move of the block.
  auto src = reinterpret_cast<uintptr_t>(data), base = reinterpret_cast<uintptr_t>(b->text);
  bool own = src >= base && src < base + b->size;
  if (str_buf_reserve(b, (uint64_t)b->length + n + 1) < 0) return -1;
  if (own) data = b->text + (src - base);
  memcpy(b->text + b->length, data, n);
  b->length += (uint32_t)n;
  b->text[b->length] = 0;
  return 0;
}

int str_buf_append(str_buf_t *b, const char *text) {
  PL_ASSERT_RET(text != NULL, -1);
  return str_buf_append_len(b, text, strlen(text));
}

int str_buf_add_chr_not_exist_tail(str_buf_t *b, int ch) {
  PL_ASSERT_RET(b != NULL, -1);
  if (b->length != 0 && b->text[b->length - 1] == (char)ch) return 0;
  return str_buf_add_chr(b, ch);
}

// Formats into a stack buffer first, so short texts cost no allocation; longer ones go through one allocating
// pass. Formatting completes before the builder is touched, so arguments may point into the builder's own text.
int str_buf_vprintf(str_buf_t *b, const char *fmt, va_list args) {
  PL_ASSERT_RET(b != NULL && fmt != NULL, -1);
  char small[1024];
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(small, sizeof small, fmt, args);
  int r = n;
  if (n < 0) {
    PL_LOG(LOG_LV_ERR, "pal", "fmt=[%s] vsnprintf failed\n", fmt);
    r = -1;
  } else if ((size_t)n < sizeof small) {
    if (str_buf_append_len(b, small, (size_t)n) < 0) r = -1;
  } else {
    char *big = NULL;
    int m = os_vasprintf(&big, fmt, again);
    if (m < 0 || str_buf_append_len(b, big, (size_t)m) < 0) r = -1;
    os_free(big);
  }
  va_end(again);
  return r;
}

int str_buf_printf(str_buf_t *b, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = str_buf_vprintf(b, fmt, ap);
  va_end(ap);
  return n;
}

int str_buf_del_last_chr(str_buf_t *b) {
  PL_ASSERT_RET(b != NULL, -1);
  uint32_t old = b->length;
  if (old != 0) b->text[--b->length] = 0;
  return (int)old;
}

int str_buf_del_tail(str_buf_t *b, size_t n) {
  PL_ASSERT_RET(b != NULL, -1);
  if (n > b->length) n = b->length;
  b->length -= (uint32_t)n;
  memset(b->text + b->length, 0, n);
  return (int)b->length;
}

int str_buf_replace(str_buf_t *b, const char *from, const char *to) {
  PL_ASSERT_RET(b != NULL, -1);
  char *t = str_relace(b->text, from, to);
  if (t == NULL) return -1;
  size_t n = strlen(t);
  // Room first, so a failed growth leaves the old text in place.
  int r = str_buf_reserve(b, (uint64_t)n + 1);
  if (r == 0) {
    memcpy(b->text, t, n + 1);
    b->length = (uint32_t)n;
  }
  os_free(t);
  return r;
}
