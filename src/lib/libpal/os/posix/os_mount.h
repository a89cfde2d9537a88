// File-system queries: the mount point and the volume facts of a path, the
// names of file-system types, and the nearest existing ancestor of a path.
#pragma once
#include <cstddef>
#include <cstdint>

struct statvfs;

struct os_vol_info_t {
  uint32_t flags;     // 0
  uint32_t name_max;  // 255
  uint64_t avail;     // bytes the caller may still use
  uint64_t free;      // free bytes, reserved ones included
  uint64_t total;
  char fs_type[16];   // os_fs_type of the volume
};

struct os_statvfs_t {
  uint64_t bsize, frsize, blocks, bfree, bavail, files, ffree, favail, fsid, flag, namemax;
};

// The name of a file-system magic number; "UNKOWN" (logged) for others.
const char *os_fs_type(uint64_t magic);
// The directory on which the volume holding path is mounted (from the
// process's mount table); 0 or -1.
int os_get_mount_point(const char *path, char *out, size_t size);
// The volume facts of the mount holding path (or its nearest existing ancestor).
int os_get_vol_info(const char *path, os_vol_info_t *out);
int os_statvfs(const char *path, os_statvfs_t *out);
void os_statvfs_from_native(const struct statvfs *in, os_statvfs_t *out);
// The nearest existing ancestor of path (itself when it exists) into out
// (4096 bytes): components are cut while the path does not exist. Nothing
// left gives "/" for an absolute path and "." for a relative one. 0 or -1.
int os_path_exist_parent(const char *path, char *out);
