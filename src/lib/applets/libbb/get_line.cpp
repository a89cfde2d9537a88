// Line readers on qxfile streams: whole lines with their line feed (or up to
// a NUL byte) in arena buffers. Lines are found with the stream's buffered
// search, so a long line costs one pass and a few doublings of a buffer.
#include <cstring>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/vfile/qxfile.h"

namespace {

// The reusable heap buffer that the stream's line search fills; lines are
// then copied into the arena once, at their final size.
struct line_scratch {
  char *p = nullptr;
  size_t cap = 0;
};
line_scratch g_scratch;

// The scratch goes with the arena, so one huge line does not stay for good.
void scratch_forget() {
  os_free(g_scratch.p);
  g_scratch = {};
}

line_scratch &scratch() {
  static bool hooked = bb_lbuf_on_reset(scratch_forget) == 0;
  (void)hooked;
  return g_scratch;
}

// A NUL-ended chunk: read byte by byte, the buffer doubling from 256.
char *read_to_nul(qxfile_t *f) {
  size_t len = 0, cap = 0;
  char *buf = nullptr;
  for (;;) {
    int c = qx_fgetc(f);
    if (c < 0) break;
    if (len + 1 >= cap) {
      cap = cap ? cap * 2 : 256;
      buf = static_cast<char *>(bb_xrealloc(buf, cap));
    }
    buf[len++] = (char)c;
    if (c == 0) break;
  }
  if (len == 0) return nullptr;
  buf[len] = '\0';
  return buf;
}

}  // namespace

char *bb_get_chunk(qxfile_t *f, size_t *end) {
  if (end == nullptr) return read_to_nul(f);
  ssize_t n = qx_getline(&scratch().p, &scratch().cap, f);
  if (n <= 0) {
    *end = 0;
    return nullptr;
  }
  *end = (size_t)n;
  return static_cast<char *>(bb_xmemdup(g_scratch.p, (size_t)n + 1));
}

char *bb_xmalloc_fgets(qxfile_t *f) {
  size_t n;
  return bb_get_chunk(f, &n);
}

char *bb_xmalloc_fgetline(qxfile_t *f) {
  size_t n;
  char *s = bb_get_chunk(f, &n);
  if (s && n && s[n - 1] == '\n') s[n - 1] = '\0';
  return s;
}

ssize_t bb_getline_into(char **buf, size_t *size, qxfile_t *f) {
  ssize_t n = qx_getline(&scratch().p, &scratch().cap, f);
  if (n <= 0) return -1;
  if (*buf == nullptr || *size < (size_t)n + 1) {
    size_t cap = *buf ? *size : 0;
    while (cap < (size_t)n + 1) cap += cap / 4 + 64;
    *buf = static_cast<char *>(bb_xrealloc(*buf, cap));
    *size = cap;
  }
  memcpy(*buf, g_scratch.p, (size_t)n + 1);
  return n;
}
