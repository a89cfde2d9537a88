// Hex dumps through the logger: a message followed by the dump of a block,
// one log line per dump line, or the dump straight on the standard error.
#include <cstdio>
#include <cstring>

#include "liblog/log2_impl.h"
#include "libpal/memory/mem_alloc_dump.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_bound.h"

namespace {

// Length -1 means a NUL-terminated text.
size_t block_len(const void *data, int length) {
  if (data == nullptr) return 0;
  return length < 0 ? strlen(static_cast<const char *>(data)) : (size_t)length;
}

// A message that the level drops costs no dump; a hook still sees it.
bool dropped(log2_t *log, int flags) {
  log2_t *l = log2_get_ctx(log);
  return l->hook == nullptr && (flags & LOG_LEVEL_MASK) > l->level;
}

}  // namespace

int log2_hexdump(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                 const void *data, int length, const char *text) {
  log2_errno_keep_t keep;
  if (g_log2_shutdown) return -1;
  if (dropped(log, flags)) return 0;
  char *dump = mem_hexdump_str(data, block_len(data, length));
  int r = log2_printf(log, flags, tag, file, line, func, "%s%s", text ? text : "", dump ? dump : "");
  os_free(dump);
  return r;
}

int log2_hexdump_fmt(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                     const void *data, int length, const char *fmt, ...) {
  log2_errno_keep_t keep;
  if (g_log2_shutdown) return -1;
  if (dropped(log, flags)) return 0;
  char msg[8192];
  va_list ap;
  va_start(ap, fmt);
  int n = str_vsprintf_s2(msg, sizeof msg, fmt ? fmt : "", ap);
  va_end(ap);
  if (n < 0) msg[0] = 0;
  return log2_hexdump(log, flags, tag, file, line, func, data, length, msg);
}

int log2_hexdump_lines(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                       const void *data, int length) {
  log2_errno_keep_t keep;
  if (g_log2_shutdown) return -1;
  if (dropped(log, flags)) return 0;
  size_t len = block_len(data, length), off = 0;
  char text[256];
  while ((off = mem_hexdump_line(data, len, off, text, sizeof text)) != 0)
    log2_puts(log, flags, tag, file, line, func, text);
  return 0;
}

int log2_hexdump_print(void *ignored, const void *data, int length) {
  (void)ignored;
  size_t len = block_len(data, length), off = 0;
  char text[256];
  while ((off = mem_hexdump_line(data, len, off, text, sizeof text)) != 0) fputs(text, stderr);
  fflush(stderr);
  return 0;
}
