// Opening streams: by name (volumes and archives first), by driver id, over
// an existing handle, and the temporary-file, memory and command shorthands.
#include <cstring>

#include "libpal/vfile/qxfile_int.h"

static constexpr size_t kNameMax = 4096;

// Rows in the order 0, 2, 1, 3, 4, closed by id -1.
struct drv_row_t {
  int id;
  const qxfile_drv_t *drv;
};

static const drv_row_t *drv_table() {
  static const drv_row_t rows[] = {
      {QX_DRV_FILE, qxfile_drv_file()}, {QX_DRV_TMP, qxfile_drv_tmp()}, {QX_DRV_MEM, qxfile_drv_mem()},
      {QX_DRV_CMD, qxfile_drv_cmd()},   {QX_DRV_FD, qxfile_drv_fd()},   {-1, nullptr},
  };
  return rows;
}

const qxfile_drv_t *qxfile_drv_get(int id) {
  const drv_row_t *rows = drv_table();
  if (id >= 0 && id < 5 && rows[id].id == id) return rows[id].drv;
  for (const drv_row_t *r = rows; r->id != -1; r++)
    if (r->id == id) return r->drv;
  return nullptr;
}

// Wraps a stream around an open handle; a failure closes the handle.
static qxfile_t *wrap(const qxfile_drv_t *drv, uintptr_t handle, uint32_t sflags, int owned) {
  qxfile_t *f = qxfile_new(sflags, qxfile_get_rw_bsize(), -1);
  if (f == nullptr) {
    if (owned && handle && drv->close) drv->close(handle);
    return nullptr;
  }
  f->drv = drv;
  f->handle = handle;
  f->owned = owned;
  return f;
}

static bool has_key(const char *name, char (&key)[kNameMax]) {
  return qxfile_name_query(name, "key", key, sizeof key) && key[0] != 0;
}

// A key asks for encryption: without a cipher the open is refused before
// anything is created, so nothing is written in clear text by mistake. The
// key is never logged.
static bool crypt_possible(const char *name, const char *path) {
  char key[kNameMax];
  if (!has_key(name, key) || qxfile_crypt_installed()) return true;
  PL_LOG(LOG_LV_ERR, "pal", "path=[%s] error: a key was given but no cipher is available\n", path);
  return false;
}

static bool crypt_start(qxfile_t *f, const char *name) {
  char key[kNameMax], alg[kNameMax];
  if (!has_key(name, key)) return true;
  if (!qxfile_name_query(name, "alg", alg, sizeof alg)) alg[0] = 0;
  return qxfile_crypt_open(f, alg, key) == 0;
}

qxfile_t *qx_fopen_imp(const char *name, const char *mode, int share, const qxfile_drv_t *drv) {
  qxfile_check_api();
  uint32_t of, sf;
  if (name == nullptr || qxfile_parse_mode(mode, share, &of, &sf) < 0) return nullptr;
  char path[kNameMax + 16];
  if (qxfile_name_path(name, path, kNameMax) < 0 || !crypt_possible(name, path)) return nullptr;
  uintptr_t handle = 0, volume = 0, spare = 0;
  char type[kNameMax];
  if (drv == nullptr) {
    drv = qxfile_drv_file();
    const qxfile_drv_t *vdrv = nullptr;
    intptr_t h = qxfile_vfs_open(name, of, &vdrv, &volume);
    if (h == 0) return nullptr;
    if (h != -1) {
      handle = (uintptr_t)h;
      drv = vdrv;
    }
  } else if (qxfile_name_query(name, "type", type, sizeof type) && type[0]) {
    size_t n = strlen(path);
    if (n + 6 + strlen(type) >= sizeof path) return nullptr;
    memcpy(path + n, "?type=", 6);
    memcpy(path + n + 6, type, strlen(type) + 1);
    of |= QXO_TYPE;
    spare = reinterpret_cast<uintptr_t>(type);
  }
  if (handle == 0) {
    PL_ASSERT_RET_TAG("pal", drv->open != nullptr, "drv->open", nullptr);
    handle = drv->open(drv->ctx, path, of, spare);
    if (handle == 0) return nullptr;
  }
  qxfile_t *f = wrap(drv, handle, sf, 1);
  if (f == nullptr) {
    if (volume && !qxfile_is_vol_path(name) && drv->umount) drv->umount(volume);
    return nullptr;
  }
  f->volume = volume;
  if (qxfile_is_vol_path(name)) f->flags |= QXF_VOLUME;
  if (!crypt_start(f, name)) {
    qx_fclose(f);
    return nullptr;
  }
  return f;
}

qxfile_t *qx_fsopen(const char *path, const char *mode, int share) { return qx_fopen_imp(path, mode, share, nullptr); }

qxfile_t *qx_fopen_drv(const char *path, const char *mode, const qxfile_drv_t *drv) {
  return qx_fopen_imp(path, mode, 48, drv);
}

qxfile_t *qx_fopen(const char *path, const char *mode) { return qx_fopen_drv(path, mode, nullptr); }

qxfile_t *qx_fopen_drv_id(int id, const char *path, const char *mode, int share) {
  const qxfile_drv_t *drv = qxfile_drv_get(id);
  uint32_t of, sf;
  if (drv == nullptr || drv->open == nullptr || qxfile_parse_mode(mode, share, &of, &sf) < 0) return nullptr;
  uintptr_t handle = drv->open(drv->ctx, path, of, 0);
  if (handle == 0) return nullptr;
  return wrap(drv, handle, sf, 1);
}

qxfile_t *qx_fmemopen(const char *text) { return qx_fopen_drv_id(QX_DRV_MEM, text, "r", 32); }
qxfile_t *qx_tmpfile() { return qx_fopen_drv_id(QX_DRV_TMP, "", "w+", 32); }

// The command runs at once with its output captured; "w" only refuses reads.
qxfile_t *qx_popen(const char *command, const char *mode) {
  return qx_fopen_drv_id(QX_DRV_CMD, command, mode, 32);
}

qxfile_t *qx_fopen_handle(uintptr_t handle, int drv_id, int owned, const char *mode) {
  uint32_t of, sf;
  const qxfile_drv_t *drv = qxfile_drv_get(drv_id);
  if (drv == nullptr || qxfile_parse_mode(mode, 32, &of, &sf) < 0) return nullptr;
  qxfile_t *f = qxfile_new(sf, qxfile_get_rw_bsize(), -1);
  if (f == nullptr) return nullptr;
  f->drv = drv;
  f->owned = owned;
  f->handle = handle;
  return f;
}

// The stream's handle is the descriptor plus one, so descriptor 0 is a handle too.
qxfile_t *qx_fdopen(int fd, const char *mode) {
  if (fd < 0) return nullptr;
  return qx_fopen_handle((uintptr_t)fd + 1, QX_DRV_FD, 1, mode);
}
