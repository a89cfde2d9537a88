// The text applets' line buffer and the hand-over of their output block.
#include "applets/coreutils/text_io.h"

#include <unistd.h>

#include <cstring>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/vfile/qxfile.h"

text_out::text_out(qxfile_t *stream)
    : stream_(stream), fd_(-1), buf_(std::make_unique_for_overwrite<char[]>(kSize)) {
  int os_fd = qx_fileno(stream);
  to_terminal_ = os_fd >= 0 && isatty(os_fd) == 1;
}

// Reached only through line_end when to_terminal_ is set; the descriptor constructor leaves that
// false, so stream_ is not null here. The block must go first, or the stream would be flushed
// without it.
void text_out::flush_stream() {
  flush();
  if (qx_fflush(stream_) != 0) bb_simple_perror_msg_and_die("write error");
}

void text_out::write(const char *s, size_t n) {
  if (n == 0) return;
  // A null stream_ marks an object built on a descriptor.
  if (stream_ == nullptr) {
    bb_xwrite(fd_, s, n);
    return;
  }
  if (qx_fwrite(s, 1, n, stream_) != n) bb_simple_perror_msg_and_die("write error");
}

text_line::~text_line() { os_free(p_); }

bool text_line::read(qxfile_t *f) {
  ssize_t n = qx_getline(&p_, &cap_, f);
  if (n <= 0) {
    len_ = 0;
    return false;
  }
  size_t len = (size_t)n;
  // The last line of the input may lack a line feed. For "ab\0cd\n", n is 6, len becomes 5 and
  // len_ ends as 2.
  if (p_[len - 1] == '\n') p_[--len] = '\0';
  const void *nul = memchr(p_, '\0', len);
  len_ = nul ? (size_t)(static_cast<const char *>(nul) - p_) : len;
  return true;
}
