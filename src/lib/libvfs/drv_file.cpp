// The file driver: a mount is a directory of the host; its files,
// directories and volume facts are the platform's, under the mount's root.
#include <cerrno>
#include <cstring>

#include "libpal/memory/os_malloc.h"
#include "libpal/network/url.h"
#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_mount.h"
#include "libpal/string/path.h"
#include "liblog/log2.h"
#include "libvfs/drv_file_int.h"
#include "libvfs/vfs_int.h"

int fs_err(fs_mnt_t *m) {
  int e = errno;
  VERROR_SET(m->err, os_verr_get(e), "%s", os_strerror(e));
  errno = e;
  return -1;
}

namespace {

int fs_init() {
  PL_LOG(LOG_LV_VERB, VFS_TAG, "==>");
  return 0;
}
int fs_exit() { return 0; }
int fs_probe(const char *) { return 0; }

void *fs_mount(const char *url, int, verror_t *err, vfs_mount_t *core) {
  char path[URL_PART_SIZE];
  if (url_get_path(url, path) != 0 || path[0] == 0) {
    VERROR_SET(err, VERR_INVALID_PARAMETER, "%s", "");
    return nullptr;
  }
  auto *m = static_cast<fs_mnt_t *>(os_malloc0(sizeof(fs_mnt_t)));
  auto *root = static_cast<char *>(os_malloc(PL_MAX_PATH));
  if (m == nullptr || root == nullptr) {
    os_free(m);
    os_free(root);
    VERROR_SET(err, VERR_NO_MEMORY, "%s", "");
    return nullptr;
  }
  m->kind = 1;
  m->err = err;
  m->core = core;
  m->read_timeout_ms = url_get_query_int(url, "read_timeout", 15) * 1000;
  m->write_timeout_ms = url_get_query_int(url, "write_timeout", 8) * 1000;
  snprintf(root, PL_MAX_PATH, "%s", path);
  path_fix(root);
  if (path_add_sep_not_exist_tail(root) == nullptr) {
    os_free(m);
    os_free(root);
    VERROR_SET(err, VERR_INVALID_PARAMETER, "%s", "");
    return nullptr;
  }
  m->root = root;
  PL_LOG(LOG_LV_DBG, VFS_TAG, "root_dir=[%s]\n", root);
  return m;
}

int fs_umount(void *h) {
  auto *m = static_cast<fs_mnt_t *>(h);
  os_free(m->root);
  os_free(m);
  return 0;
}

int fs_statfs(void *h, os_vol_info_t *out) {
  auto *m = static_cast<fs_mnt_t *>(h);
  return os_get_vol_info(m->root, out) == 0 ? 0 : fs_err(m);
}

int fs_query(void *, int *out) {
  if (out) *out = 0;
  return 0;
}

fs_file_t *file_new(fs_mnt_t *m, os_file_t *file) {
  if (file == nullptr) {
    fs_err(m);
    return nullptr;
  }
  auto *f = static_cast<fs_file_t *>(os_malloc0(sizeof(fs_file_t)));
  if (f == nullptr) {
    os_file_close(file);
    errno = ENOMEM;
    fs_err(m);
    return nullptr;
  }
  f->kind = 2;
  f->file = file;
  f->m = m;
  return f;
}

void *fs_open(void *h, const char *path, uint32_t flags, vfs_handle_t *) {
  auto *m = static_cast<fs_mnt_t *>(h);
  char full[PL_MAX_PATH];
  if (fs_join(m, path, full, true) != 0) return nullptr;
  fs_file_t *f = file_new(m, os_file_open(full, flags));
  if (f) {
    os_file_set_read_timeout(f->file, m->read_timeout_ms);
    os_file_set_write_timeout(f->file, m->write_timeout_ms);
  }
  return f;
}

void *fs_wopen(void *h, const char *path, uint32_t access, uint32_t share, void *, uint32_t disposition,
               uint32_t attrs, void *) {
  auto *m = static_cast<fs_mnt_t *>(h);
  char full[PL_MAX_PATH];
  if (fs_join(m, path, full, true) != 0) return nullptr;
  fs_file_t *f = file_new(m, os_file_wopen(full, access, share, disposition, attrs));
  if (f) os_file_set_read_timeout(f->file, m->read_timeout_ms);
  return f;
}

void *fs_open2(void *h, const char *path, uint32_t open_flags, int mode) {
  auto *m = static_cast<fs_mnt_t *>(h);
  char full[PL_MAX_PATH];
  if (fs_join(m, path, full, true) != 0) return nullptr;
  return file_new(m, os_file_open2(full, open_flags, mode));
}

int fs_close(void *h) {
  auto *f = static_cast<fs_file_t *>(h);
  fs_mnt_t *m = f->m;
  bool ok = os_file_close(f->file);
  os_free(f);
  return ok ? 0 : fs_err(m);
}

ssize_t fs_read(void *h, void *buf, size_t len, int64_t off) {
  auto *f = static_cast<fs_file_t *>(h);
  ssize_t n = off == -1 ? os_file_read(f->file, buf, len) : os_file_pread(f->file, buf, len, off);
  if (n < 0) fs_err(f->m);
  return n;
}

ssize_t fs_write(void *h, const void *buf, size_t len, int64_t off) {
  auto *f = static_cast<fs_file_t *>(h);
  ssize_t n = off == -1 ? os_file_write(f->file, buf, len) : os_file_pwrit(f->file, buf, len, off);
  if (n < 0) fs_err(f->m);
  return n;
}

int fs_fsync(void *h) {
  auto *f = static_cast<fs_file_t *>(h);
  return os_file_fsync(f->file) ? 0 : fs_err(f->m);
}

int64_t fs_lseek(void *h, int64_t off, int whence) {
  auto *f = static_cast<fs_file_t *>(h);
  int64_t r = os_file_seek(f->file, off, whence);
  if (r < 0) fs_err(f->m);
  return r;
}

int fs_fstat(void *h, os_stat_t *out) {
  auto *f = static_cast<fs_file_t *>(h);
  return os_file_fstat(f->file, out) ? 0 : fs_err(f->m);
}

int fs_ftruncate(void *h, int64_t len) {
  auto *f = static_cast<fs_file_t *>(h);
  return os_file_ftruncate(f->file, len) ? 0 : fs_err(f->m);
}

int fs_futime(void *h, const os_timespec_t *t) {
  auto *f = static_cast<fs_file_t *>(h);
  os_file_times_t ft = {{t[0].sec, t[0].nsec}, {t[1].sec, t[1].nsec}, {t[2].sec, t[2].nsec}};
  return os_file_futime(f->file, &ft) ? 0 : fs_err(f->m);
}

int fs_flock(void *h, int op, int64_t off, int64_t len) {
  auto *f = static_cast<fs_file_t *>(h);
  // A negative length means up to the end, which the system writes as 0.
  if (len < 0) len = 0;
  return os_file_lock(f->file, (uint32_t)op, (uint64_t)off, (uint64_t)len) ? 0 : fs_err(f->m);
}

void *fs_opendir(void *h, const char *path, const char *glob, vfs_handle_t *) {
  auto *m = static_cast<fs_mnt_t *>(h);
  char full[PL_MAX_PATH];
  if (fs_join(m, path, full, true) != 0) return nullptr;
  os_dir_t *dir = os_dir_glob_open(full, glob);
  if (dir == nullptr) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, VFS_TAG, "os_opendir2 [%s] [%s] error: ", full, glob ? glob : "");
    fs_err(m);
    return nullptr;
  }
  auto *d = static_cast<fs_dir_t *>(os_malloc0(sizeof(fs_dir_t)));
  if (d == nullptr) {
    os_dir_close(dir);
    return nullptr;
  }
  d->kind = 3;
  d->dir = dir;
  d->m = m;
  return d;
}

os_dirent_t *fs_readdir(void *h) {
  auto *d = static_cast<fs_dir_t *>(h);
  os_dirent_t *e = os_dir_read(d->dir);
  if (e == nullptr) fs_err(d->m);
  return e;
}

int fs_seekdir(void *h, int64_t pos) {
  auto *d = static_cast<fs_dir_t *>(h);
  return os_dir_seek(d->dir, (uint64_t)pos) == 0 ? 0 : fs_err(d->m);
}

int64_t fs_telldir(void *h) { return (int64_t)os_dir_tell(static_cast<fs_dir_t *>(h)->dir); }

int fs_closedir(void *h) {
  auto *d = static_cast<fs_dir_t *>(h);
  int rc = os_dir_close(d->dir);
  os_free(d);
  return rc;
}

const vfs_drv_t kFileDrv = {
    VFS_DRV_FILE, "file",     fs_init,     fs_exit,   fs_probe,     fs_mount,   fs_umount,  fs_statfs, fs_query,
    fs_open,      fs_wopen,   fs_open2,    fs_close,  fs_read,      fs_write,   fs_fsync,   fs_lseek,  fs_fstat,
    fs_ftruncate, fs_futime,  fs_flock,    fs_opendir, fs_readdir,  fs_seekdir, fs_telldir, fs_closedir, fs_ioctl,
};

}  // namespace

const vfs_drv_t *vfs_drv_file() { return &kFileDrv; }
