// Copying between descriptors of the portable table: in the kernel where both
// ends are plain system descriptors, else through a buffer that stays in cache.
#include <cerrno>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/copy_fd_int.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/pl_align.h"

namespace {

constexpr size_t kSmall = 4096;
constexpr size_t kLarge = 128u << 10;  // big blocks, small enough to stay in the CPU cache
constexpr size_t kAlign = 4096;
constexpr size_t kKernelChunk = 1u << 30;

struct copy_buffer {
  explicit copy_buffer(int64_t amount) {
    if (amount > (int64_t)kSmall && (heap = static_cast<char *>(os_malloc_align(kLarge, kAlign)))) {
      data = heap;
      size = kLarge;
    }
  }
  ~copy_buffer() { os_free_align(heap); }
  copy_buffer(const copy_buffer &) = delete;
  copy_buffer &operator=(const copy_buffer &) = delete;
  char small[kSmall];
  char *heap = nullptr;
  char *data = small;
  size_t size = kSmall;
};

// What the caller already knows of the two ends (from its own stat calls).
struct ends {
  bool known = false;
  bool in_regular = false, out_regular = false;
  int64_t in_size = 0;
};

ends look_up(int in, int out) {
  ends e;
  struct stat si, so;
  if (in < 0 || out < 0 || fstat(in, &si) != 0 || fstat(out, &so) != 0) return e;
  e.known = true;
  e.in_regular = S_ISREG(si.st_mode);
  e.out_regular = S_ISREG(so.st_mode);
  e.in_size = si.st_size;
  return e;
}

// Moves up to limit bytes (0: no limit) in the kernel between system
// descriptors, from a regular file to a regular file (copy_file_range) or to
// anything else (sendfile). Returns the bytes moved; *at_end tells that the
// kernel found the end of a file whose size says it was all copied. Nothing
// else is decided here and nothing reported: when the kernel refuses or
// fails (or a file's size is no guide, as in pseudo file systems), the
// buffered loop takes over from the same offsets and finds the end, or the
// error with its own message.
int64_t kernel_copy(int in, int out, int64_t limit, const ends &e, bool *at_end) {
  *at_end = false;
  if (in < 0 || out < 0 || !e.known || !e.in_regular) return 0;
  int err = errno;
  int64_t total = 0;
  for (;;) {
    size_t want = kKernelChunk;
    if (limit > 0 && limit - total < (int64_t)want) want = (size_t)(limit - total);
    if (want == 0) break;
    ssize_t n = e.out_regular ? copy_file_range(in, nullptr, out, nullptr, want, 0) : sendfile(out, in, nullptr, want);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) *at_end = e.in_size > 0 && total >= e.in_size;
    if (n <= 0) break;
    total += n;
  }
  errno = err;
  return total;
}

// Descriptors of the portable table, and plain system descriptors.
struct portable_io {
  static int sys(int fd) { return os_file_sys_fd(os_fd_get(fd)); }
  static ssize_t read(int fd, void *buf, size_t n) { return bb_safe_read(fd, buf, n); }
  static ssize_t write(int fd, const void *buf, size_t n) { return bb_full_write(fd, buf, n); }
};

struct system_io {
  static int sys(int fd) { return fd; }
  static ssize_t read(int fd, void *buf, size_t n) {
    for (;;) {
      ssize_t r = ::read(fd, buf, n);
      if (r >= 0 || errno != EINTR) return r;
    }
  }
  static ssize_t write(int fd, const void *buf, size_t n) {
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::write(fd, static_cast<const char *>(buf) + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return done ? (ssize_t)done : -1;
      if (w == 0) break;
      done += (size_t)w;
    }
    return (ssize_t)done;
  }
};

template <class io>
int64_t copy_core(int src, int dst, int64_t size, const ends *known) {
  if (src < 0) return -1;
  bool keep_reading = size < 0;  // a failed write stops writing, not reading
  int64_t left = size < 0 ? -size : size;
  int64_t total = 0;
  if (!keep_reading) {
    int in = io::sys(src), out = io::sys(dst);
    bool at_end;
    total = kernel_copy(in, out, left, known ? *known : look_up(in, out), &at_end);
    if (at_end || (size > 0 && (left -= total) == 0)) return total;
  }
  copy_buffer buf(size == 0 ? INT64_MAX : left);
  bool writing = true;
  for (;;) {
    size_t want = buf.size;
    if (size != 0 && (int64_t)want > left) want = (size_t)left;
    ssize_t r = io::read(src, buf.data, want);
    if (r < 0) {
      bb_simple_perror_msg("read error");
      return -1;
    }
    if (r == 0) break;
    if (writing && io::write(dst, buf.data, (size_t)r) != r) {
      if (!keep_reading) {
        bb_simple_perror_msg("write error");
        return -1;
      }
      writing = false;
    }
    total += r;
    if (size != 0 && (left -= r) == 0) break;
  }
  return total;
}

}  // namespace

int64_t bb_copy_fd_core(int src, int dst, int64_t size) { return copy_core<portable_io>(src, dst, size, nullptr); }

int64_t bb_copy_sysfd_eof(int in_fd, int out_fd, const struct stat *in_st, bool out_regular) {
  ends e;
  e.known = true;
  e.in_regular = S_ISREG(in_st->st_mode);
  e.out_regular = out_regular;
  e.in_size = in_st->st_size;
  return copy_core<system_io>(in_fd, out_fd, 0, &e);
}

int64_t bb_copy_fd_eof(int src, int dst) { return bb_copy_fd_core(src, dst, 0); }

int64_t bb_copy_fd_size(int src, int dst, int64_t size) { return size ? bb_copy_fd_core(src, dst, size) : 0; }

void bb_copy_fd_exact_size(int src, int dst, int64_t size) {
  int64_t n = bb_copy_fd_core(src, dst, size);
  int64_t want = size < 0 ? -size : size;
  if (n == want) return;
  if (n >= 0) bb_simple_error_msg_and_die("short read");
  bb_die();
}
