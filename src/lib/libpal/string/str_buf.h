// The string builder str_buf_t: a growable NUL-terminated text (which may also hold NUL bytes) for results whose
// length is not known in advance. Appending is inline on the fast path; growth happens out of line.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Invariants: text[length] is NUL; length + 1 <= size; bytes added by growth are zeroed. size starts at 4096.
struct str_buf_t {
  char *text;
  uint32_t length;
  uint32_t size;
};

enum { STR_BUF_INIT_SIZE = 4096 };

str_buf_t *str_buf_new();
int str_buf_free(str_buf_t *b);
// Hands the text to the caller (free with os_free) and frees the record. An empty builder gives NULL
// (str_buf_detach) or a new empty text (str_buf_detach_str).
char *str_buf_detach(str_buf_t *b);
char *str_buf_detach_str(str_buf_t *b);
int str_buf_clear(str_buf_t *b);  // keeps the allocation for reuse
// The text, or NULL when the builder is empty: never pass the result straight to "%s".
char *str_buf_get(str_buf_t *b);

// The slow path of str_buf_append_len: grows the text, then appends. 0, or -1 with the builder unchanged.
int str_buf_append_grow(str_buf_t *b, const void *data, size_t n);

// Appends n bytes (NUL bytes allowed); 0, or -1 when growing fails (builder unchanged).
inline int str_buf_append_len(str_buf_t *b, const void *data, size_t n) {
  if (b != nullptr && n != 0) {
    uint32_t len = b->length;
    char *t = b->text;
    if (n < (size_t)(b->size - len)) {
      memcpy(t + len, data, n);
      t[len + n] = 0;
      b->length = len + (uint32_t)n;
      return 0;
    }
  }
  return str_buf_append_grow(b, data, n);
}

int str_buf_append(str_buf_t *b, const char *text);

inline int str_buf_add_chr(str_buf_t *b, int ch) {
  // Fields are read before the text is written: a char store may alias them, and would force reloads.
  if (b != nullptr) {
    uint32_t len = b->length;
    char *t = b->text;
    if (len + 1u < b->size) {
      t[len] = (char)ch;
      t[len + 1] = 0;
      b->length = len + 1;
      return 0;
    }
  }
  const char c = (char)ch;
  return str_buf_append_grow(b, &c, 1);
}

// Appends ch unless the text is non-empty and already ends with it.
int str_buf_add_chr_not_exist_tail(str_buf_t *b, int ch);
// Appends formatted text: the formatter's count, or -1 when formatting or growing fails (builder unchanged).
int str_buf_vprintf(str_buf_t *b, const char *fmt, va_list args);
int str_buf_printf(str_buf_t *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Removes the last character when there is one; returns the old length.
int str_buf_del_last_chr(str_buf_t *b);
// Removes min(n, length) characters from the end and zeroes them; returns the new length.
int str_buf_del_tail(str_buf_t *b, size_t n);
// Replaces every occurrence of from by to; 0, or -1 with the builder unchanged.
int str_buf_replace(str_buf_t *b, const char *from, const char *to);
