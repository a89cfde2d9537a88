// Strict bounded copy of the string tools, with the overflow report of the
// bounded-copy family (need, buffer size, head of the source).
#include "libpal/string/str_tools_safe.h"

#include <cerrno>
#include <cstring>

#include "libpal/basic/pl_assert.h"

namespace qx_strict {

const char *head(const char *src, char *out) {
  size_t n = 0;
  for (size_t i = 0; src[i] && i < 31; i++)
    if (src[i] != '\r' && src[i] != '\n') out[n++] = src[i];
  out[n] = 0;
  return out;
}

void report_need(size_t need, size_t size, const char *src) {
  char h[32];
  PL_LOG(LOG_LV_ERR, "pal", "need_size=%d buf_size=%u head=[%s]\n", (int)need, (unsigned)size, head(src, h));
  pl_dump_stack();
}

int copy_len(char *dest, size_t size, const char *src, size_t n) {
  if (n + 1 > size) {
    report_need(n + 1, size, src);
    if (size) dest[0] = 0;
    errno = ERANGE;
    return ERANGE;
  }
  memmove(dest, src, n);
  dest[n] = 0;
  return 0;
}

int copy(char *dest, size_t size, const char *src) {
  if (dest == src) return 0;
  return copy_len(dest, size, src, strlen(src));
}

}  // namespace qx_strict
