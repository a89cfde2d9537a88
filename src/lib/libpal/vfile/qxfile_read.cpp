// Reading a stream: getting the buffer ready, the refill that reads straight
// into the caller's area, bytes, blocks, lines and push-back.
#include <cstring>

#include "libpal/memory/os_malloc.h"
#include "libpal/vfile/qxfile_int.h"

static bool is_text(const qxfile_t *f) { return !(f->flags & QXF_BINARY); }

// Switches the buffer to reading: pending output goes out first. Fails on a
// write-only stream (error flag) and while the end-of-file flag is set.
static int rd_ready(qxfile_t *f) {
  if (f->wpos != f->wbase) qxfile_writev_u(f, nullptr, 0);
  f->wpos = f->wbase = f->wend = nullptr;
  if (f->flags & QXF_NO_READ) {
    f->flags |= QXF_ERR;
    return -1;
  }
  f->rpos = f->rend = f->buf + f->buf_size;
  return (f->flags & QXF_EOF) ? -1 : 0;
}

// Reads n wanted bytes with at most two driver calls: n - 1 bytes straight
// into dst, then a whole buffer. *stop tells the end of file or an error.
// Bytes already delivered are returned even when the second read fails; its
// error flag then stops the caller.
static size_t rd_fill(qxfile_t *f, uint8_t *dst, size_t n, bool *stop) {
  *stop = false;
  size_t k = f->buf_size ? n - 1 : n;
  ssize_t r1 = 0, r2 = 0;
  if (k > 0) {
    r1 = qxfile_raw_read(f, dst, k);
    if (r1 < 0) {
      f->flags |= QXF_ERR;
      *stop = true;
      return 0;
    }
    if ((size_t)r1 == k && f->buf_size) r2 = qxfile_raw_read(f, f->buf, f->buf_size);
  } else {
    r2 = qxfile_raw_read(f, f->buf, f->buf_size);
  }
  if (r2 < 0) {
    f->flags |= QXF_ERR;
    *stop = true;
    return (size_t)r1;
  }
  size_t total = (size_t)r1 + (size_t)r2;
  if (total == 0) {
    f->flags |= QXF_EOF;
    *stop = true;
    return 0;
  }
  if (total <= k) return total;
  f->rpos = f->buf;
  f->rend = f->buf + r2;
  dst[n - 1] = *f->rpos++;
  return n;
}

static bool has_data(const qxfile_t *f) { return f->rpos && f->rpos < f->rend; }

int qxfile_getc_u(qxfile_t *f) {
  for (;;) {
    int c;
    if (has_data(f)) {
      c = *f->rpos++;
    } else {
      if (rd_ready(f) < 0) return -1;
      uint8_t b;
      bool stop;
      if (rd_fill(f, &b, 1, &stop) != 1) return -1;
      c = b;
    }
    if (c == '\r' && is_text(f)) continue;
    return c;
  }
}

// Copies buffered bytes from [s, e) into d, dropping CR, until want bytes are
// stored; returns the bytes stored and advances s.
static size_t copy_drop_cr(uint8_t *d, size_t want, const uint8_t *&s, const uint8_t *e) {
  size_t got = 0;
  while (s < e && got < want) {
    size_t lim = (size_t)(e - s) < want - got ? (size_t)(e - s) : want - got;
    auto *cr = static_cast<const uint8_t *>(memchr(s, '\r', lim));
    size_t m = cr ? (size_t)(cr - s) : lim;
    memcpy(d + got, s, m);
    got += m;
    s += m;
    if (cr) s++;
  }
  return got;
}

size_t qxfile_read_u(qxfile_t *f, void *dst, size_t n) {
  auto *d = static_cast<uint8_t *>(dst);
  size_t got = 0;
  while (got < n) {
    if (has_data(f)) {
      if (is_text(f)) {
        const uint8_t *s = f->rpos;
        got += copy_drop_cr(d + got, n - got, s, f->rend);
        f->rpos = const_cast<uint8_t *>(s);
      } else {
        size_t m = (size_t)(f->rend - f->rpos) < n - got ? (size_t)(f->rend - f->rpos) : n - got;
        memcpy(d + got, f->rpos, m);
        f->rpos += m;
        got += m;
      }
      continue;
    }
    if (is_text(f)) {  // text streams refill through the single-byte read
      int c = qxfile_getc_u(f);
      if (c < 0) break;
      d[got++] = (uint8_t)c;
      continue;
    }
    if (rd_ready(f) < 0) break;
    bool stop;
    got += rd_fill(f, d + got, n - got, &stop);
    if (stop) break;
  }
  return got;
}

size_t qx_fread(void *dst, size_t size, size_t count, qxfile_t *f) {
  QX_GUARD(f);
  size_t n;
  if (size == 0 || count == 0 || __builtin_mul_overflow(size, count, &n)) return 0;
  PL_ASSERT_RET(dst, 0);
  return qxfile_read_u(f, dst, n) / size;
}

int qx_fgetc(qxfile_t *f) {
  QX_GUARD(f);
  return qxfile_getc_u(f);
}

int qx_getchar() { return qx_fgetc(qx_stdin); }

// Buffered runs are copied as they stand; a byte fetched through a refill
// goes through the single-byte read (which drops CR in text mode).
char *qx_fgets(char *buf, size_t n, qxfile_t *f) {
  QX_GUARD(f);
  if (n == 0) return nullptr;
  PL_ASSERT_RET(buf, nullptr);
  char *p = buf;
  size_t left = n - 1;
  while (left > 0) {
    if (has_data(f)) {
      size_t m = (size_t)(f->rend - f->rpos) < left ? (size_t)(f->rend - f->rpos) : left;
      auto *lf = static_cast<uint8_t *>(memchr(f->rpos, '\n', m));
      if (lf) m = (size_t)(lf - f->rpos) + 1;
      memcpy(p, f->rpos, m);
      f->rpos += m;
      p += m;
      left -= m;
      if (lf) break;
      continue;
    }
    int c = qxfile_getc_u(f);
    if (c < 0) {
      if (p == buf || !(f->flags & QXF_EOF)) return nullptr;
      break;
    }
    *p++ = (char)c;
    left--;
    if (c == '\n') break;
  }
  *p = 0;
  return buf;
}

char *qx_gets(char *buf, size_t n) { return qx_fgets(buf, n, qx_stdin); }

size_t qx_fgetline(char *buf, size_t n, qxfile_t *f) {
  QX_GUARD(f);
  PL_ASSERT_RET(buf || n == 0, 0);
  auto *d = reinterpret_cast<uint8_t *>(buf);
  size_t got = 0;
  while (got < n) {
    if (has_data(f)) {
      const uint8_t *s = f->rpos;
      size_t avail = (size_t)(f->rend - s);
      auto *lf = static_cast<const uint8_t *>(memchr(s, '\n', avail));
      const uint8_t *e = lf ? lf + 1 : f->rend;
      if (is_text(f)) {
        got += copy_drop_cr(d + got, n - got, s, e);
      } else {
        size_t m = (size_t)(e - s) < n - got ? (size_t)(e - s) : n - got;
        memcpy(d + got, s, m);
        s += m;
        got += m;
      }
      f->rpos = const_cast<uint8_t *>(s);
      if (lf && s == e) break;  // the whole line up to its LF is stored
      continue;
    }
    int c = qxfile_getc_u(f);  // refills the buffer
    if (c < 0) break;
    d[got++] = (uint8_t)c;
    if (c == '\n') break;
  }
  return got;
}

// Grows a line buffer by capacity / 4 + 64 steps until need bytes fit: the
// same capacities that growing before each stored byte would give.
static bool line_reserve(char **line, size_t *cap, size_t need) {
  size_t c = *cap;
  if (need <= c) return true;
  while (c < need) c = c + c / 4 + 64;
  char *p = static_cast<char *>(os_realloc(*line, c));
  if (p == nullptr) return false;
  *line = p;
  *cap = c;
  return true;
}

static size_t count_byte(const uint8_t *s, size_t n, uint8_t b) {
  size_t k = 0;
  for (const uint8_t *e = s + n; (s = static_cast<const uint8_t *>(memchr(s, b, (size_t)(e - s)))); s++) k++;
  return k;
}

ssize_t qx_getline(char **line, size_t *cap, qxfile_t *f) {
  QX_GUARD(f);
  PL_ASSERT_RET(line && cap, -1);
  size_t len = 0;
  for (;;) {
    if (has_data(f)) {
      const uint8_t *s = f->rpos;
      size_t avail = (size_t)(f->rend - s);
      auto *lf = static_cast<const uint8_t *>(memchr(s, '\n', avail));
      size_t m = lf ? (size_t)(lf - s) + 1 : avail;
      size_t stored = is_text(f) ? m - count_byte(s, m, '\r') : m;
      if (!line_reserve(line, cap, len + stored + 1)) break;
      if (is_text(f)) {
        copy_drop_cr(reinterpret_cast<uint8_t *>(*line) + len, stored, s, s + m);
      } else {
        memcpy(*line + len, s, m);
      }
      len += stored;
      f->rpos += m;  // the run's CR bytes are consumed too
      if (lf) break;
      continue;
    }
    if (len + 2 > *cap && !line_reserve(line, cap, len + 2)) break;
    int c = qxfile_getc_u(f);
    if (c < 0) break;
    (*line)[len++] = (char)c;
    if (c == '\n') break;
  }
  if (len == 0) return -1;
  (*line)[len] = 0;
  return (ssize_t)len;
}

int qx_ungetc(int c, qxfile_t *f) {
  QX_GUARD(f);
  if (c == -1) return -1;
  if (f->rpos == nullptr) rd_ready(f);
  if (f->rpos == nullptr || f->rpos <= f->buf - 8) return -1;
  *--f->rpos = (uint8_t)c;
  f->flags &= ~QXF_EOF;
  return c & 0xff;
}
