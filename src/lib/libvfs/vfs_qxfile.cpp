// The qxfile connection: a qxfile driver record whose slots are the core's
// mount, umount and file calls, so volume and archive paths open here.
#include "libpal/vfile/qxfile.h"
#include "libvfs/vfs_int.h"

namespace {

// The stream layer passes the mount handle as the open's context word.
uintptr_t qx_open(uintptr_t mnt, const char *path, uint32_t flags, uintptr_t) {
  return reinterpret_cast<uintptr_t>(vfs_open(reinterpret_cast<vfs_mount_t *>(mnt), path, flags));
}
int qx_close(uintptr_t h) { return vfs_close(reinterpret_cast<vfs_handle_t *>(h)); }
int64_t qx_seek(uintptr_t h, int64_t off, int whence) {
  return vfs_lseek(reinterpret_cast<vfs_handle_t *>(h), off, whence);
}
ssize_t qx_read(uintptr_t h, void *buf, size_t len, uintptr_t) {
  return vfs_read(reinterpret_cast<vfs_handle_t *>(h), buf, len);
}
ssize_t qx_write(uintptr_t h, const void *data, size_t len, uintptr_t) {
  return vfs_write(reinterpret_cast<vfs_handle_t *>(h), data, len);
}
int qx_flush(uintptr_t h) { return vfs_fsync(reinterpret_cast<vfs_handle_t *>(h)); }

qxfile_drv_t g_qx_drv;

}  // namespace

void vfs_fill_qxfile_drv(uintptr_t ctx, qxfile_drv_t *drv) {
  if (drv == nullptr) return;
  drv->open = qx_open;
  drv->close = qx_close;
  drv->seek = qx_seek;
  drv->read = qx_read;
  drv->write = qx_write;
  drv->flush = qx_flush;
  drv->ctx = ctx;
}

uintptr_t vfs_qxfile_mount(const char *url, verror_t *err) { return reinterpret_cast<uintptr_t>(vfs_mount(url, err)); }

int vfs_qxfile_umount(uintptr_t mnt) { return vfs_umount(reinterpret_cast<vfs_mount_t *>(mnt)); }

int vfs_qxfile_install() {
  libvfs_init();
  vfs_fill_qxfile_drv(0, &g_qx_drv);
  g_qx_drv.mount = vfs_qxfile_mount;
  g_qx_drv.umount = vfs_qxfile_umount;
  qxfile_vfs_set_drv(&g_qx_drv);
  return 0;
}
