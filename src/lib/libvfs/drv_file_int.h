// Private records of the file driver: its mount, file and directory handles,
// the error helper and the joining of mount paths onto the root.
#pragma once
#include "libvfs/vfs_drv.h"

struct os_file_t;
struct os_dir_t;

// Every driver handle starts with its kind, so ioctl can tell them apart.
struct fs_mnt_t {
  int kind;  // 1
  char *root;  // normalised, ends with a separator
  verror_t *err;
  vfs_mount_t *core;
  int read_timeout_ms;
  int write_timeout_ms;
};

struct fs_file_t {
  int kind;  // 2
  os_file_t *file;
  fs_mnt_t *m;
};

struct fs_dir_t {
  int kind;  // 3
  os_dir_t *dir;
  fs_mnt_t *m;
};

// Records the current errno (portable code and text); returns -1.
int fs_err(fs_mnt_t *m);
// root + path into out (PL_MAX_PATH bytes), kept inside the root: ".." may
// not climb above it, and no symbolic link on the way (the final component
// too when follow is set) may lead out of it. 0, or -1 with the error
// recorded (access denied).
int fs_join(fs_mnt_t *m, const char *path, char *out, bool follow);
int fs_ioctl(void *h, int cmd, void *arg, int size);
