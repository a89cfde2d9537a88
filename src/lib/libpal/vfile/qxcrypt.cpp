// Driver access of the streams: the optional cipher hooks (none installed in
// this program) and the writer that turns LF into CR LF.
#include <cstring>

#include "libpal/memory/os_malloc.h"
#include "libpal/vfile/qxfile_int.h"

static qxfile_crypt_open_fn g_crypt_open;
static qxfile_crypt_close_fn g_crypt_close;
static qxfile_crypt_do_fn g_crypt_do;

void qxfile_set_crypt_func(qxfile_crypt_open_fn o, qxfile_crypt_close_fn c, qxfile_crypt_do_fn d) {
  PL_ASSERT_TAG("pal", o != NULL, "_o!=NULL");
  PL_ASSERT_TAG("pal", c != NULL, "_c!=NULL");
  PL_ASSERT_TAG("pal", d != NULL, "_d!=NULL");
  g_crypt_open = o;
  g_crypt_close = c;
  g_crypt_do = d;
}

int qxfile_crypt_open(qxfile_t *f, const char *alg, const char *key) {
  if (f == nullptr || g_crypt_open == nullptr) return -1;
  uintptr_t ctx = g_crypt_open(f, alg, key);
  if (ctx == 0) return -1;
  f->crypt = ctx;
  return 0;
}

int qxfile_crypt_close(qxfile_t *f) {
  if (f == nullptr || g_crypt_close == nullptr || f->crypt == 0) return -1;
  int r = g_crypt_close(f->crypt);
  f->crypt = 0;
  return r;
}

int qxfile_crypt_do(qxfile_t *f, int dir, void *data, size_t len, int64_t off) {
  if (f == nullptr || f->crypt == 0 || g_crypt_do == nullptr) return -1;
  if (len == 0) return 0;
  return g_crypt_do(f->crypt, dir, data, len, off);
}

// The driver position a cipher needs: the end in append mode, else current.
static int64_t crypt_offset(qxfile_t *f, bool writing) {
  if (f->drv->seek == nullptr) return -1;
  return f->drv->seek(f->handle, 0, writing && (f->flags & QXF_APPEND) ? 2 : 1);
}

ssize_t qxfile_raw_read(qxfile_t *f, void *buf, size_t n) {
  PL_ASSERT_RET_TAG("pal", f->drv && f->drv->read, "f->drv->read", -1);
  int64_t off = 0;
  if (f->crypt && (off = crypt_offset(f, false)) < 0) return -1;
  ssize_t r = f->drv->read(f->handle, buf, n, 0);
  if (r > 0 && f->crypt) qxfile_crypt_do(f, 0, buf, (size_t)r, off);
  return r;
}

// Each LF goes out as CR LF through an 8192-byte staging buffer. The result
// counts source bytes, so the caller's bookkeeping stays in its own terms.
static ssize_t write_crlf(qxfile_t *f, const uint8_t *d, size_t n) {
  uint8_t stage[8192];
  size_t done = 0, i = 0;
  while (i < n) {
    size_t k = 0, start = i;
    while (i < n && k <= 8190) {
      if (d[i] == '\n') stage[k++] = '\r';
      stage[k++] = d[i++];
    }
    ssize_t w = f->drv->write(f->handle, stage, k, 0);
    if (w < 0) return done ? (ssize_t)done : -1;
    if ((size_t)w < k) {  // a short write ends the piece
      size_t j = 0, s = start;
      while (s < i) {
        size_t need = d[s] == '\n' ? 2 : 1;
        if (j + need > (size_t)w) break;
        j += need;
        s++;
      }
      return (ssize_t)(done + (s - start));
    }
    done += i - start;
  }
  return (ssize_t)done;
}

static ssize_t plain_write(qxfile_t *f, const void *data, size_t n) {
  if (f->flags & QXF_CRLF) return write_crlf(f, static_cast<const uint8_t *>(data), n);
  return f->drv->write(f->handle, data, n, 0);
}

ssize_t qxfile_raw_write(qxfile_t *f, const void *data, size_t n) {
  PL_ASSERT_RET_TAG("pal", f->drv && f->drv->write, "f->drv->write", -1);
  if (f->crypt == 0 || n == 0) return plain_write(f, data, n);
  // The cipher works on a copy: the caller's bytes stay as they were.
  int64_t off = crypt_offset(f, true);
  if (off < 0) return -1;
  void *copy = os_memdup(data, n);
  if (copy == nullptr) return -1;
  qxfile_crypt_do(f, 1, copy, n, off);
  ssize_t r = plain_write(f, copy, n);
  os_free(copy);
  return r;
}

bool qxfile_crypt_installed() { return g_crypt_open != nullptr; }
