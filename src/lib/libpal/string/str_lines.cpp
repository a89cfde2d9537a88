// The recent-lines buffer behind the logger's ring of recent text.
#include "libpal/string/str_lines.h"

#include <cstring>

#include "libpal/basic/pl_assert.h"

void str_lines_init(str_lines_t *lines, char *buf, size_t size) {
  PL_ASSERT(lines != NULL && buf != NULL && size > 0 && size <= UINT32_MAX);
  lines->text = buf;
  lines->size = (uint32_t)size;
  lines->length = 0;
  buf[0] = 0;
}

// The dropped prefix ends at the first '\n' that frees enough room; when the lines run out first, everything
// goes, since a text that fits the buffer at all is kept rather than lost.
int str_lines_add(str_lines_t *lines, const char *text) {
  PL_ASSERT_RET(lines != NULL && text != NULL, -1);
  size_t n = strlen(text);
  if (n + 1 > lines->size) return -1;
  size_t len = lines->length;
  if (len + n + 1 > lines->size) {
    size_t excess = len + n + 1 - lines->size;  // 1 <= excess <= len
    const char *nl = static_cast<const char *>(memchr(lines->text + excess - 1, '\n', len - (excess - 1)));
    size_t drop = nl != NULL ? (size_t)(nl - lines->text) + 1 : len;
    memmove(lines->text, lines->text + drop, len - drop);
    len -= drop;
  }
  memcpy(lines->text + len, text, n + 1);
  lines->length = (uint32_t)(len + n);
  return 0;
}
