// The driver record of the virtual file system (27 slots, this order), the
// mount and handle records the core keeps, and the two drivers' records.
#pragma once
#include <cstdint>

#include "libpal/memory/mem_array.h"
#include "libvfs/vfs.h"

struct cache_pwrite_t;

// Driver handles are opaque to the core. Every slot after probe is optional:
// the core answers an empty one with "Not supported." (-37).
struct vfs_drv_t {
  int id;
  const char *name;
  int (*init)();
  int (*exit)();
  int (*probe)(const char *url);
  void *(*mount)(const char *url, int flags, verror_t *err, vfs_mount_t *mnt);
  int (*umount)(void *m);
  int (*statfs)(void *m, os_vol_info_t *out);
  int (*query)(void *m, int *out);
  void *(*open)(void *m, const char *path, uint32_t flags, vfs_handle_t *file);
  void *(*wopen)(void *m, const char *path, uint32_t access, uint32_t share, void *security, uint32_t disposition,
                 uint32_t attrs, void *tmpl);
  void *(*open2)(void *m, const char *path, uint32_t open_flags, int mode);
  int (*close)(void *f);
  ssize_t (*read)(void *f, void *buf, size_t len, int64_t off);  // off -1: current position
  ssize_t (*write)(void *f, const void *buf, size_t len, int64_t off);
  int (*fsync)(void *f);
  int64_t (*lseek)(void *f, int64_t off, int whence);
  int (*fstat)(void *f, os_stat_t *out);
  int (*ftruncate)(void *f, int64_t len);
  int (*futime)(void *f, const os_timespec_t *times);  // access, modification, change
  int (*flock)(void *f, int op, int64_t off, int64_t len);
  void *(*opendir)(void *m, const char *path, const char *glob, vfs_handle_t *dir);
  os_dirent_t *(*readdir)(void *d);
  int (*seekdir)(void *d, int64_t pos);
  int64_t (*telldir)(void *d);
  int (*closedir)(void *d);
  int (*ioctl)(void *h, int cmd, void *arg, int size);
};

struct vfs_mount_t {
  uint32_t magic;
  int kind;
  void *drv_mnt;
  mem_array_t files;  // guarded by mutex
  mem_array_t dirs;
  const vfs_drv_t *drv;
  verror_t err;  // the last error, filled by the driver
  mutex_t *mutex;
  uint64_t wcache_size;
  uint64_t rcache_size;
  char *mnt_dir;
  size_t mnt_dir_len;
};

struct vfs_handle_t {
  uint32_t magic;
  int kind;
  uint32_t flags;  // open flags: access 1, 2 or 4 with create, append, truncate
  void *drv_h;
  vfs_mount_t *mnt;
  char *path;
  cache_pwrite_t *wcache;
  cache_pread_t *rcache;
  int cache_ready;
};

const vfs_drv_t *vfs_drv_file();
const vfs_drv_t *vfs_drv_physfs();

// Test hook: the registry's driver list, replaced wholesale (null restores
// the two built-in drivers). Only while the core is stopped.
void vfs_set_test_drivers(const vfs_drv_t *const *drivers, int count);
