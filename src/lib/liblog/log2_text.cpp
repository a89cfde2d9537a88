// Text pieces of the logger: the line builder that collects the log-file
// text of a line, and the recent-lines ring read by "show llog".
#include <cstring>

#include "liblog/log2_impl.h"
#include "libpal/memory/os_malloc.h"

void log2_text_clear(log2_text_t *t) {
  t->len = 0;
  if (t->text) t->text[0] = 0;
}

// Grows by 4 up to 64 KiB, then by 2; a failed growth keeps the old text.
void log2_text_append(log2_text_t *t, const char *s, size_t n) {
  size_t need = (size_t)t->len + n + 1;
  if (need > t->size) {
    size_t size = t->size ? t->size : 4096;
    while (size <= need) size *= size < 0x10000 ? 4 : 2;
    char *p = static_cast<char *>(os_realloc(t->text, size));
    if (p == nullptr) return;
    t->text = p;
    t->size = (uint32_t)size;
  }
  memcpy(t->text + t->len, s, n);
  t->len += (uint32_t)n;
  t->text[t->len] = 0;
}

void log2_text_free(log2_text_t *t) {
  os_free(t->text);
  t->text = nullptr;
  t->len = t->size = 0;
}

// Drops whole lines from the front until the text fits; a text that even
// the whole ring's lines cannot make room for is not added.
void log2_ring_add(log2_ring_t *r, const char *text) {
  size_t n = strlen(text), size = sizeof r->text;
  if (r->len + n + 1 > size) {
    size_t drop = 0;
    while (drop < n) {  // then len - drop + n + 1 <= len + 1 <= size
      const char *nl = static_cast<const char *>(memchr(r->text + drop, '\n', r->len - drop));
      if (nl == nullptr) return;
      drop = (size_t)(nl - r->text) + 1;
    }
    memmove(r->text, r->text + drop, r->len - drop);
    r->len -= (uint32_t)drop;
  }
  memcpy(r->text + r->len, text, n + 1);
  r->len += (uint32_t)n;
}
