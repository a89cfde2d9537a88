// Whole-file reads: the bytes of a file (with or without a NUL behind them)
// and a file as text. A read error gives null, never a cut result.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_fs.h"

namespace {

// The file's bytes in one growing allocation. The stat size is only a hint:
// pseudo files report 0 and files may grow while read.
struct whole_t {
  char *data = nullptr;
  size_t len = 0;
  size_t cap = 0;
  ~whole_t() { os_free(data); }

  bool reserve(size_t more) {
    if (cap - len >= more) return true;
    size_t n = cap ? cap : 4096;
    while (n - len < more) {
      if (n > SIZE_MAX / 2) return false;
      n *= 2;
    }
    char *d = static_cast<char *>(os_realloc(data, n));
    if (d == nullptr) return false;
    data = d;
    cap = n;
    return true;
  }

  bool load(const char *path) {
    if (path == nullptr) {
      errno = EINVAL;
      return false;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    size_t hint = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? (size_t)st.st_size + 1 : 4096;
    bool ok = reserve(hint);
    while (ok) {
      if (cap - len < 4096) ok = reserve(cap - len + 4096);
      if (!ok) break;
      ssize_t r = read(fd, data + len, cap - len);
      if (r > 0) {
        len += (size_t)r;
      } else if (r == 0) {
        break;
      } else if (errno != EINTR) {
        ok = false;
      }
    }
    int saved = errno;
    close(fd);
    errno = saved;
    return ok;
  }

  char *take() {
    char *d = data;
    data = nullptr;
    return d;
  }
};

}  // namespace

char *os_file_read_all(const char *path, size_t *len, int add_nul) {
  if (len) *len = 0;
  whole_t w;
  if (!w.load(path)) return nullptr;
  if (add_nul) {
    if (!w.reserve(1)) return nullptr;
    w.data[w.len++] = 0;
  }
  if (w.len == 0) return nullptr;
  if (len) *len = w.len;
  return w.take();
}

char *os_file_read_bin(const char *path, size_t *len) { return os_file_read_all(path, len, 0); }
char *os_file_read_str(const char *path) { return os_file_read_all(path, nullptr, 1); }

// Each 4096-byte block counts up to its first NUL byte, as a text would.
char *os_file_read_text(const char *path) {
  whole_t w;
  if (!w.load(path)) return nullptr;
  size_t out = 0;
  for (size_t at = 0; at < w.len; at += 4096) {
    size_t n = w.len - at < 4096 ? w.len - at : 4096;
    const char *nul = static_cast<const char *>(memchr(w.data + at, 0, n));
    size_t keep = nul ? (size_t)(nul - (w.data + at)) : n;
    memmove(w.data + out, w.data + at, keep);
    out += keep;
  }
  if (out == 0) return nullptr;
  w.len = out;
  if (!w.reserve(1)) return nullptr;
  w.data[w.len] = 0;
  return w.take();
}
