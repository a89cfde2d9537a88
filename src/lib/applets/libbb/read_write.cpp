// Reading and writing whole buffers on descriptors of the portable table,
// with interrupted calls repeated and short transfers continued.
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_fd.h"
#include "libpal/vfile/qxfile.h"

// Builds transfers in layers: the safe forms repeat a call interrupted by a signal, the full forms
// loop over them until the count, the end or an error, and bb_xread and bb_xwrite end the applet
// unless everything was moved. The bb_xmalloc readers return a NUL-terminated buffer for the
// caller to free; their maxsize is a limit on entry, with 0 or null meaning the built-in one, and
// receives the length on success.
ssize_t bb_safe_read(int fd, void *buf, size_t n) {
  for (;;) {
    ssize_t r = os_fd_read(fd, buf, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

ssize_t bb_read_retry_eagain(int fd, void *buf, size_t n) {
  // Retries without waiting, so a non-blocking descriptor with no data keeps this loop busy until
  // some arrives.
  for (;;) {
    ssize_t r = bb_safe_read(fd, buf, n);
    if (r >= 0 || errno != EAGAIN) return r;
  }
}

ssize_t bb_full_read(int fd, void *buf, size_t n) {
  size_t total = 0;
  while (total < n) {
    ssize_t r = bb_safe_read(fd, static_cast<char *>(buf) + total, n - total);
    if (r < 0) return total ? (ssize_t)total : r;  // what was read still counts
    if (r == 0) break;
    total += (size_t)r;
  }
  return (ssize_t)total;
}

ssize_t bb_read_close(int fd, void *buf, size_t n) {
  int err;
  ssize_t r = bb_full_read(fd, buf, n);
  // Kept across the close, so the caller sees the error of the read.
  err = errno;
  os_fd_close(fd);
  errno = err;
  return r;
}

ssize_t bb_open_read_close(const char *path, void *buf, size_t n) {
  int fd = os_fd_open(path, OS_O_RDONLY);
  if (fd < 0) return -1;
  return bb_read_close(fd, buf, n);
}

void bb_xread(int fd, void *buf, size_t n) {
  if (n == 0) return;
  // An error and an early end of input both end up here with the same message.
  if (bb_full_read(fd, buf, n) != (ssize_t)n) bb_error_msg_and_die("short read");
}

unsigned char bb_xread_char(int fd) {
  unsigned char c;
  bb_xread(fd, &c, 1);
  return c;
}

// The bytes left between the position and the end, 0 when unknown.
static size_t bytes_left(int fd) {
  int err = errno;
  int64_t cur = os_fd_lseek(fd, 0, SEEK_CUR);
  int64_t end = cur >= 0 ? os_fd_lseek(fd, 0, SEEK_END) : -1;
  // Puts the position back, as the caller goes on to read from there. Where seeking fails, as on a
  // pipe, the result is 0.
  if (cur >= 0 && end >= 0) os_fd_lseek(fd, cur, SEEK_SET);
  errno = err;
  return cur >= 0 && end > cur ? (size_t)(end - cur) : 0;
}

// Chunks grow with what was read so far (an eighth of it, at most 64 KiB),
// so a large input costs few reallocations.
void *bb_xmalloc_read(int fd, size_t *maxsize) {
  size_t limit = maxsize && *maxsize ? *maxsize : (size_t)INT_MAX - 4095;
  // Rounds up to the next multiple of 1024 above the size: 1000 gives 1024 and 1024 gives 2048. A
  // file of known size thus fits in the first chunk.
  size_t total = 0, chunk = (bytes_left(fd) | 0x3ff) + 1;
  char *buf = nullptr;
  for (;;) {
    if (chunk > limit - total) chunk = limit - total;
    // The extra byte is for the NUL. This comes before the test for a zero chunk, so buf is
    // allocated even when the limit is reached.
    buf = static_cast<char *>(bb_xrealloc(buf, total + chunk + 1));
    if (chunk == 0) break;
    ssize_t r = bb_safe_read(fd, buf + total, chunk);
    if (r < 0) {
      bb_free(buf);
      return nullptr;
    }
    if (r == 0) break;
    total += (size_t)r;
    // After 80000 bytes an eighth is 10000, which rounds up to 10240.
    chunk = ((total / 8) | 0x3ff) + 1;
    if (chunk > 65536) chunk = 65536;
  }
  buf[total] = '\0';
  if (maxsize) *maxsize = total;
  return buf;
}

void *bb_xmalloc_open_read_close(const char *path, size_t *maxsize) {
  int fd = os_fd_open(path, OS_O_RDONLY);
  if (fd < 0) return nullptr;
  void *buf = bb_xmalloc_read(fd, maxsize);
  int err = errno;
  os_fd_close(fd);
  errno = err;
  return buf;
}

void *bb_xmalloc_xopen_read_close(const char *path, size_t *maxsize) {
  void *buf = bb_xmalloc_open_read_close(path, maxsize);
  if (buf == nullptr) bb_perror_msg_and_die("can't read '%s'", path);
  return buf;
}

// Takes one byte at a time, so the descriptor is left just behind the line feed and nothing of the
// next line is consumed.
char *bb_xmalloc_reads(int fd, size_t *maxsize) {
  size_t limit = maxsize && *maxsize ? *maxsize : (size_t)INT_MAX - 4095;
  size_t len = 0, cap = 0;
  char *buf = nullptr;
  bool got = false;  // a line feed alone is an empty line, not the end
  while (len < limit) {
    // Growing at len 127 of 128 keeps a byte free for the NUL.
    if (len + 1 >= cap) {
      cap += 128;
      buf = static_cast<char *>(bb_xrealloc(buf, cap));
    }
    char c;
    if (bb_read_retry_eagain(fd, &c, 1) != 1) break;
    got = true;
    if (c == '\n') break;
    buf[len++] = c;
  }
  if (!got) {
    bb_free(buf);
    return nullptr;
  }
  buf[len] = '\0';
  if (maxsize) *maxsize = len;
  return buf;
}

ssize_t bb_safe_write(int fd, const void *buf, size_t n) {
  for (;;) {
    ssize_t r = os_fd_write(fd, buf, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

ssize_t bb_full_write(int fd, const void *buf, size_t n) {
  size_t total = 0;
  while (total < n) {
    ssize_t r = bb_safe_write(fd, static_cast<const char *>(buf) + total, n - total);
    if (r < 0) return total ? (ssize_t)total : r;
    if (r == 0) break;  // no progress: report the short count
    total += (size_t)r;
  }
  return (ssize_t)total;
}

void bb_xwrite(int fd, const void *buf, size_t n) {
  if (n == 0) return;
  ssize_t r = bb_full_write(fd, buf, n);
  if (r == (ssize_t)n) return;
  // Negative only if nothing was written; an error after some bytes shows up as a short write.
  if (r < 0) bb_simple_perror_msg_and_die("write error");
  bb_simple_perror_msg_and_die("short write");
}

void bb_xwrite_str(int fd, const char *s) { bb_xwrite(fd, s, strlen(s)); }

void bb_putchar(int c) { qx_fputc(c, qx_stdout); }
void bb_puts(const char *s) { qx_fputs_nl(s, qx_stdout); }
void bb_putchar_stderr(char c) { bb_full_write(2, &c, 1); }
// Goes straight to descriptor 1, not through qx_stdout, so text that stream still holds would come
// out later.
ssize_t bb_write_str1(const char *s) { return bb_full_write(1, s, strlen(s)); }
ssize_t bb_write_str2(const char *s) { return bb_full_write(2, s, strlen(s)); }

void bb_die_if_ferror(qxfile_t *f, const char *name) {
  if (qx_ferror(f)) bb_error_msg_and_die("%s: I/O error", name);
}

void bb_die_if_ferror_stdout() { bb_die_if_ferror(qx_stdout, "standard output"); }
