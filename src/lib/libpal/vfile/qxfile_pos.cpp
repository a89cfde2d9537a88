// Stream position and life: flush, seek, tell, state flags, close, reopen and
// the buffering calls.
#include <utility>

#include "libpal/vfile/qxfile_int.h"

int qxfile_flush_u(qxfile_t *f) {
  if (f->wpos != f->wbase) {
    qxfile_writev_u(f, nullptr, 0);
    if (f->wpos == nullptr) return -1;
  }
  // Unread read-ahead: move the driver back to where the caller is.
  if (f->rpos != f->rend && f->drv && f->drv->seek) f->drv->seek(f->handle, f->rpos - f->rend, 1);
  f->rpos = f->rend = nullptr;
  f->wpos = f->wbase = f->wend = nullptr;
  return 0;
}

int qxfile_seek_u(qxfile_t *f, int64_t off, int whence) {
  if (whence == 1 && f->rpos) off -= f->rend - f->rpos;
  if (f->wpos != f->wbase) {
    qxfile_writev_u(f, nullptr, 0);
    if (f->wpos == nullptr) return -1;
  }
  f->wend = f->wpos = f->wbase = nullptr;
  PL_ASSERT_RET_TAG("pal", f->drv && f->drv->seek, "f->drv->seek", -1);
  if (f->drv->seek(f->handle, off, whence) < 0) return -1;
  f->flags &= ~QXF_EOF;
  f->rpos = f->rend = nullptr;
  return 0;
}

// The driver position corrected by what the buffer holds; appended output
// lands at the end, so that is the base while some is pending.
int64_t qxfile_tell_u(qxfile_t *f) {
  PL_ASSERT_RET_TAG("pal", f->drv && f->drv->seek, "f->drv->seek", -1);
  int whence = (f->flags & QXF_APPEND) && f->wpos != f->wbase ? 2 : 1;
  int64_t r = f->drv->seek(f->handle, 0, whence);
  if (r < 0) return r;
  if (f->rpos) return r + (f->rpos - f->rend);
  if (f->wpos) return r + (f->wpos - f->wbase);
  return r;
}

int qx_fseek(qxfile_t *f, int64_t off, int whence) {
  QX_GUARD(f);
  return qxfile_seek_u(f, off, whence);
}

int qx_fseek_set(qxfile_t *f, int64_t off) { return qx_fseek(f, off, 0); }

void qx_rewind(qxfile_t *f) {
  QX_GUARD(f);
  qxfile_seek_u(f, 0, 0);
  f->flags &= ~QXF_ERR;
}

int64_t qx_ftell(qxfile_t *f) {
  QX_GUARD(f);
  return qxfile_tell_u(f);
}

int qx_fgetpos(qxfile_t *f, int64_t *pos) {
  QX_GUARD(f);
  int64_t r = qxfile_tell_u(f);
  if (r < 0) return -1;
  if (pos) *pos = r;
  return 0;
}

int qx_feof(qxfile_t *f) {
  QX_GUARD(f);
  return (f->flags & QXF_EOF) ? 1 : 0;
}

int qx_ferror(qxfile_t *f) {
  QX_GUARD(f);
  return (f->flags & QXF_ERR) ? 1 : 0;
}

void qx_clearerr(qxfile_t *f) {
  QX_GUARD(f);
  f->flags &= ~(QXF_EOF | QXF_ERR);
}

int qx_fflush(qxfile_t *f) {
  if (f == nullptr) return qxfile_flush_all();
  QX_GUARD(f);
  return qxfile_flush_u(f);
}

// Pending output is written whether or not the stream owns its handle (the
// standard streams do not); only an owned handle is closed.
int qxfile_close_locked(qxfile_t *f) {
  int rc = 0;
  if (f->handle && f->drv && qxfile_flush_u(f) != 0) rc = -1;
  if (f->owned && f->handle && f->drv && f->drv->close) {
    int c = f->drv->close(f->handle);
    if (c != 0 && rc == 0) rc = c;
  }
  f->handle = 0;
  // A stream opened through an archive path mounted that archive for itself.
  if (f->volume && !(f->flags & QXF_VOLUME) && f->drv && f->drv->umount) f->drv->umount(f->volume);
  f->volume = 0;
  QXUNLOCK(f);
  qxfile_clear_std(f);
  qxfile_free(f);
  return rc;
}

int qx_fclose(qxfile_t *f) {
  QXLOCK(f);
  return qxfile_close_locked(f);
}

int qx_pclose(qxfile_t *f) { return qx_fclose(f); }

// The stream keeps its record, buffer, lock and line buffering; the handle,
// driver, flags, volume and ownership of the new open move into it, and the
// old ones leave with the temporary stream, which closes them.
qxfile_t *qx_freopen(const char *path, const char *mode, qxfile_t *f) {
  QXLOCK(f);
  qxfile_flush_u(f);
  qxfile_t *nf = path ? qx_fopen(path, mode) : nullptr;
  if (nf == nullptr) {
    qxfile_close_locked(f);
    return nullptr;
  }
  if (nf->handle == f->handle)
    nf->handle = 0;
  else
    std::swap(nf->handle, f->handle);
  std::swap(nf->volume, f->volume);
  std::swap(nf->drv, f->drv);
  std::swap(nf->owned, f->owned);
  std::swap(nf->crypt, f->crypt);
  uint32_t old_flags = f->flags;
  f->flags = (nf->flags & ~1u) | (old_flags & 1u);
  nf->flags = (nf->flags & ~QXF_VOLUME) | (old_flags & QXF_VOLUME);
  f->rpos = f->rend = f->wpos = f->wbase = f->wend = nullptr;
  if (!(f->flags & QXF_NO_WRITE) && !qxfile_list_has(f)) qxfile_list_add(f);
  qx_fclose(nf);
  QXUNLOCK(f);
  return f;
}

int qx_setvbuf(qxfile_t *f, char *buffer, int type, size_t size) {
  QX_GUARD(f);
  if (type != QX_IOFBF && type != QX_IOLBF && type != QX_IONBF) return -1;
  qxfile_flush_u(f);  // nothing pending may point into the buffer being replaced
  f->lbf = -1;
  if (type == QX_IONBF) {
    f->buf_size = 0;
  } else if (buffer && size >= 8) {
    f->buf = reinterpret_cast<uint8_t *>(buffer) + 8;
    f->buf_size = size - 8 > UINT32_MAX ? UINT32_MAX : (uint32_t)(size - 8);
  }
  if (type == QX_IOLBF && f->buf_size) f->lbf = '\n';
  f->flags |= QXF_USER_BUF;
  return 0;
}

int qx_setlinebuf(qxfile_t *f) { return qx_setvbuf(f, nullptr, QX_IOLBF, 0); }

int qx_setbuffer(qxfile_t *f, char *buffer, size_t size) {
  return buffer ? qx_setvbuf(f, buffer, QX_IOFBF, size) : qx_setvbuf(f, nullptr, QX_IONBF, 0);
}

int qx_setbuf(qxfile_t *f, char *buffer) { return qx_setbuffer(f, buffer, qxfile_get_rw_bsize()); }
