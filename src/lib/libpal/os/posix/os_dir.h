// The directory reader os_dir_t with its entry os_dirent_t, and the
// operations on directories and names: make, remove, rename, canonical paths.
#pragma once
#include <cstddef>
#include <cstdint>
#include <dirent.h>

#include "libpal/os/posix/os_stat.h"

// Reader flags.
enum : uint32_t {
  OS_DIR_LINK_TEXT = 1,  // the link text as stored
  OS_DIR_LINK_ABS = 2,   // the absolute target of a link
  OS_DIR_XATTR = 4,      // the extended-attribute listing of each entry
};

struct os_dirent_t {
  os_stat_t st;
  char *xattr;      // listing text (heap) or null
  char link[4096];  // a link's target, or "." for a mount point
  char name[512];
};

// Invariant: ent is overwritten by every read; index counts raw entries
// read from dir since its start.
struct os_dir_t {
  DIR *dir;
  uint32_t flags;
  int fd;      // the directory, held open while the reader lives
  char *glob;  // "|"-separated name patterns, or null
  os_dirent_t ent;
  char path[4096];  // normalised, a link resolved
  uint64_t dev;
  uint64_t index;
};

os_dir_t *os_dir_open3(const char *path, const char *glob, uint32_t flags);
os_dir_t *os_dir_open(const char *path);                         // flags 1
os_dir_t *os_dir_glob_open(const char *path, const char *glob);  // flags 1
// The next entry, or null at the end and on a read error (errno tells them apart).
os_dirent_t *os_dir_read(os_dir_t *d);
uint64_t os_dir_tell(os_dir_t *d);
int os_dir_seek(os_dir_t *d, uint64_t index);
int os_dir_close(os_dir_t *d);
const char *os_dir_path(os_dir_t *d);
// One entry for one path (not following a final link); 0 or -1.
int os_get_dirent(const char *path, uint32_t flags, os_dirent_t *ent);
// Removes all but the last keep of the names matching glob, in byte order.
int os_dir_glob_del_old_file(const char *dir, const char *glob, int keep);
// The same, but the file named by open_path (same device and inode; null for
// none) is never removed and counts as one of the keep.
int os_dir_glob_del_old_file_but(const char *dir, const char *glob, int keep, const char *open_path);

// 1 directory, 0 something else, -1 cannot be examined (follows links).
int os_is_dir(const char *path);
// 0 when path already is a directory; -1 with EACCES when something else is there.
int os_mkdir2(const char *path, int mode);
int os_mkdir(const char *path);  // mode 0755
// Every missing directory of path, then path itself.
int os_mkdirs(const char *path);
// os_mkdirs of everything before the last separator; -1 without one.
int os_mkdirs_parent(const char *path);
int os_rmdir(const char *path);
int os_rmdir2(const char *path, int flag);
// With overwrite 0 an existing new path fails with EEXIST and both stay.
int os_rename2(const char *old_path, const char *new_path, int overwrite);
int os_rename(const char *old_path, const char *new_path);
int os_unlink(const char *path);
int os_remove(const char *path);  // a file or an empty directory
int os_remove2(const char *path, int flag);
// A double-NUL list: a path alone is removed; path, "X", name removes that attribute.
int os_remove_xattr_path(const char *list);
int os_remove3(const char *path, int plain);
int os_umask(int mask);  // the previous mask
int os_set_file_attr(const char *path, uint32_t attrs);
// The canonical absolute path, or an empty text on failure; returns buf.
char *os_realpath_s(const char *path, char *buf, size_t size);
char *os_realpath(const char *path, char *buf);  // 4096 bytes
