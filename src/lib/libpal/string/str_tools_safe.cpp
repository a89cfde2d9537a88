// Strict bounded copy of a part of a text, with the overflow report of the
// bounded-copy family (need, buffer size, head of the source).
#include "libpal/string/str_tools_safe.h"

#include <cerrno>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/string/str_bound.h"

namespace qx_strict {

void report_need(size_t need, size_t size, const char *src) {
  char h[STR_HEAD_SIZE];
  PL_LOG(LOG_LV_ERR, "pal", "need_size=%zu buf_size=%zu head=[%s]\n", need, size, str_get_head(src, h));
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

}  // namespace qx_strict
