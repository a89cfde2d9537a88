// Writing a stream: getting the buffer ready, the raw path that writes the
// pending buffer and new bytes, full and line buffering, formatted output.
#include <cstring>

#include "libpal/memory/os_malloc.h"
#include "libpal/vfile/qxfile_int.h"

// Switches the buffer to writing; read-ahead is dropped without seeking.
static int wr_ready(qxfile_t *f) {
  if (f->flags & QXF_NO_WRITE) {
    f->flags |= QXF_ERR;
    return -1;
  }
  f->rpos = f->rend = nullptr;
  f->wbase = f->wpos = f->buf;
  f->wend = f->buf + f->buf_size;
  return 0;
}

// Offers a piece to the driver until it is taken; a driver that takes
// nothing counts as failed, so the loop always ends.
static size_t put_piece(qxfile_t *f, const uint8_t *p, size_t n, bool *failed) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = qxfile_raw_write(f, p + done, n - done);
    if (r <= 0) {
      *failed = true;
      break;
    }
    done += (size_t)r;
  }
  return done;
}

size_t qxfile_writev_u(qxfile_t *f, const void *data, size_t n) {
  bool failed = false;
  size_t pending = f->wpos ? (size_t)(f->wpos - f->wbase) : 0;
  if (pending) put_piece(f, f->wbase, pending, &failed);
  size_t taken = 0;
  if (!failed && n) taken = put_piece(f, static_cast<const uint8_t *>(data), n, &failed);
  if (failed) {
    f->flags |= QXF_ERR;
    f->wpos = f->wbase = f->wend = nullptr;
    return taken;
  }
  f->wbase = f->wpos = f->buf;
  f->wend = f->buf + f->buf_size;
  return n;
}

size_t qxfile_write_u(qxfile_t *f, const void *data, size_t n) {
  if (f->wend == nullptr && wr_ready(f) < 0) return 0;
  if (n == 0) return 0;
  auto *d = static_cast<const uint8_t *>(data);
  // What does not fit goes out with the pending data, without a copy.
  if (n > (size_t)(f->wend - f->wpos)) return qxfile_writev_u(f, d, n);
  size_t done = 0;
  if (f->lbf >= 0) {
    auto *lf = static_cast<const uint8_t *>(memrchr(d, '\n', n));
    if (lf) {
      done = (size_t)(lf - d) + 1;
      size_t r = qxfile_writev_u(f, d, done);
      if (r < done) return r;
    }
  }
  memcpy(f->wpos, d + done, n - done);
  f->wpos += n - done;
  return n;
}

int qxfile_putc_u(qxfile_t *f, int c) {
  uint8_t b = (uint8_t)c;
  if (f->wpos < f->wend && b != f->lbf) {
    *f->wpos++ = b;
    return b;
  }
  if (f->wend == nullptr && wr_ready(f) < 0) return -1;
  if (f->wpos < f->wend && b != f->lbf) {
    *f->wpos++ = b;
    return b;
  }
  return qxfile_writev_u(f, &b, 1) == 1 ? b : -1;
}

size_t qx_fwrite(const void *data, size_t size, size_t count, qxfile_t *f) {
  QX_GUARD(f);
  size_t n;
  if (size == 0 || count == 0 || __builtin_mul_overflow(size, count, &n)) return 0;
  PL_ASSERT_RET(data, 0);
  size_t taken = qxfile_write_u(f, data, n);
  return taken == n ? count : taken / size;
}

int qx_fputc(int c, qxfile_t *f) {
  QX_GUARD(f);
  return qxfile_putc_u(f, c);
}

int qx_putchar(int c) { return qx_fputc(c, qx_stdout); }

int qx_fputs_nl(const char *text, qxfile_t *f) {
  QX_GUARD(f);
  PL_ASSERT_RET(text, -1);
  size_t n = strlen(text);
  if (qxfile_write_u(f, text, n) != n) return -1;
  return qxfile_putc_u(f, '\n');
}

int qx_puts(const char *text) { return qx_fputs_nl(text, qx_stdout); }

int qx_vfprintf(qxfile_t *f, const char *fmt, va_list ap) {
  PL_ASSERT_TAG("pal", f != NULL, "f!=NULL");
  char *s = nullptr;
  int len = os_vasprintf(&s, fmt, ap);
  if (len < 0) return len;
  size_t taken;
  {
    QX_GUARD(f);
    taken = qxfile_write_u(f, s, (size_t)len);
  }
  os_free(s);
  return taken < (size_t)len ? -1 : len;
}

int qx_fprintf(qxfile_t *f, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = qx_vfprintf(f, fmt, ap);
  va_end(ap);
  return r;
}

int qx_printf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = qx_vfprintf(qx_stdout, fmt, ap);
  va_end(ap);
  return r;
}
