// Private helpers of the core: handle checks, the log tag and the
// "Not supported." answer for slots a driver leaves empty.
#pragma once
#include "libvfs/vfs_drv.h"

#define VFS_TAG "vfs_loc"

inline bool vfs_is_mount(const vfs_mount_t *m) {
  return m && m->magic == VFS_MAGIC && m->kind == VFS_KIND_MOUNT;
}
inline bool vfs_is_kind(const vfs_handle_t *h, int kind) {
  return h && h->magic == VFS_MAGIC && h->kind == kind && vfs_is_mount(h->mnt);
}
inline bool vfs_is_file(const vfs_handle_t *h) { return vfs_is_kind(h, VFS_KIND_FILE); }
inline bool vfs_is_dir(const vfs_handle_t *h) { return vfs_is_kind(h, VFS_KIND_DIR); }

// Records -37 in the mount's error record; returns -1.
int vfs_not_supported(vfs_mount_t *m);
// Flushes the file's write buffer (0 when there is none); a write that got
// through empties the read window. -1 when the flush failed.
int vfs_flush_cache(vfs_handle_t *f);
// Frees a handle after its driver close: magic cleared, caches and path freed.
void vfs_handle_free(vfs_handle_t *h);
