// Directories of a mount: reading, positions and the emptiness test.
#include <cstring>

#include "libpal/os/posix/os_dir.h"
#include "libvfs/vfs_int.h"

// The driver's entry is passed through as it is. Null also stands for a bad handle or an empty
// slot, so the result alone does not tell these from the end.
os_dirent_t *vfs_readdir(vfs_handle_t *d) {
  if (!vfs_is_dir(d)) return nullptr;
  if (d->mnt->drv->readdir == nullptr) {
    vfs_not_supported(d->mnt);
    return nullptr;
  }
  return d->mnt->drv->readdir(d->drv_h);
}

int vfs_seekdir(vfs_handle_t *d, int64_t pos) {
  if (!vfs_is_dir(d)) return -1;
  return d->mnt->drv->seekdir ? d->mnt->drv->seekdir(d->drv_h, pos) : vfs_not_supported(d->mnt);
}

int64_t vfs_telldir(vfs_handle_t *d) {
  if (!vfs_is_dir(d)) return -1;
  return d->mnt->drv->telldir ? d->mnt->drv->telldir(d->drv_h) : vfs_not_supported(d->mnt);
}

// Returns 1 for empty, 0 for not empty and -1 when the directory cannot be opened. Entries ".",
// ".." and "a" give 0, at the third one.
int vfs_dir_is_empty(vfs_mount_t *m, const char *path) {
  vfs_handle_t *d = vfs_opendir(m, path);
  if (d == nullptr) return -1;
  int empty = 1;
  while (os_dirent_t *e = vfs_readdir(d)) {
    if (strcmp(e->name, ".") != 0 && strcmp(e->name, "..") != 0) {
      empty = 0;
      break;
    }
  }
  vfs_closedir(d);
  return empty;
}
