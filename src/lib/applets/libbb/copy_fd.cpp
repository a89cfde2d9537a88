// Copying between descriptors of the portable table through one large
// aligned buffer (or a small one on the stack for short copies).
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/pl_align.h"

namespace {

constexpr size_t kSmall = 4096;
constexpr size_t kLarge = 2u << 20;           // 2 MiB
constexpr int64_t kUntilEnd = 16ll << 20;     // a copy to the end counts as this much
constexpr size_t kAlign = 4096;

struct copy_buffer {
  explicit copy_buffer(int64_t amount) {
    if (amount > (int64_t)kSmall && (heap = static_cast<char *>(os_malloc_align(kLarge, kAlign)))) {
      data = heap;
      size = kLarge;
    }
  }
  ~copy_buffer() { os_free_align(heap); }
  char small[kSmall];
  char *heap = nullptr;
  char *data = small;
  size_t size = kSmall;
};

}  // namespace

int64_t bb_copy_fd_core(int src, int dst, int64_t size) {
  if (src < 0) return -1;
  bool keep_reading = size < 0;  // a failed write stops writing, not reading
  int64_t left = size < 0 ? -size : size;
  copy_buffer buf(size == 0 ? kUntilEnd : left);
  bool writing = true;
  int64_t total = 0;
  for (;;) {
    size_t want = buf.size;
    if (size != 0 && (int64_t)want > left) want = (size_t)left;
    ssize_t r = bb_safe_read(src, buf.data, want);
    if (r < 0) {
      bb_simple_perror_msg("read error");
      return -1;
    }
    if (r == 0) break;
    if (writing && bb_full_write(dst, buf.data, (size_t)r) != r) {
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

int64_t bb_copy_fd_eof(int src, int dst) { return bb_copy_fd_core(src, dst, 0); }
