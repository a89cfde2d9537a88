// The virtual file system: handle-checked mounts, files and directories over
// interchangeable drivers, positional-I/O caches and the path command channel.
//
// Uses: libpal (streams, file object, paths, URLs, caches, locks) and liblog's
// log call. The qxfile layer reaches it through the driver record that
// vfs_qxfile_install() hands to qxfile_vfs_set_drv(). Unit tests live in
// tests/unit/libvfs/.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libpal/basic/verror.h"
#include "libpal/os/posix/os_clock.h"
#include "libpal/tframe/cache_pread.h"  // ssize_t

// Declares the interface for mounting a volume from a URL, opening files and directories on it and
// running operations on paths, together with the contract between the core and its drivers. A
// mount has to come first, since opens and path operations take its handle. Path operations travel
// to the driver's ioctl as a command number with an argument, so the numbers and the record
// layouts must agree on both sides. Errors are kept per mount and can be asked for through any of
// its handles.
struct os_stat_t;
struct os_dirent_t;
struct os_vol_info_t;
struct os_statvfs_t;
struct qxfile_drv_t;
struct vfs_drv_t;
struct vfs_mount_t;
struct vfs_handle_t;

constexpr uint32_t VFS_MAGIC = 0x55aa55aa;
// The drivers' own handle records start with the same numbers: 1 for a mount, 2 for a file and 3
// for a directory.
enum : int { VFS_KIND_MOUNT = 1, VFS_KIND_FILE = 2, VFS_KIND_DIR = 3 };

// Driver ids and file-system kinds (mount command 6).
enum : int { VFS_DRV_FILE = 1, VFS_DRV_PHYSFS = 4 };
// These differ from the driver ids above: the PhysicsFS driver has id 4 but reports kind 1.
enum : int { VFS_FS_ARCHIVE = 1, VFS_FS_FILE = 2 };

// Command numbers of the driver's ioctl: a contract between core and drivers.
enum : int {
  // The driver writes its answer into the out field of the record; the caller presets it to 0,
  // which is what remains if the command fails.
  VFS_CMD_QUERY_U64 = 1,
  VFS_CMD_QUERY_U32 = 2,
  VFS_CMD_STATVFS = 3,
  // No record here: arg is the caller's buffer itself and size its capacity.
  VFS_CMD_GETCWD = 4,
  // Passes the bare path as arg with size -1, as do CREATE_FILE, MKDIR, RMDIR and REMOVE. A driver
  // must not read that size as a length, nor write to the path.
  VFS_CMD_CHDIR = 5,
  VFS_CMD_FS_TYPE = 6,
  VFS_CMD_VOL_INFO = 7,
  // The mask travels in the size parameter, and arg is null.
  VFS_CMD_UMASK = 8,
  VFS_CMD_ACCESS = 30,
  VFS_CMD_CREATE_FILE = 31,
  VFS_CMD_MKDIR = 32,
  // Unlike MKDIR, takes a record, because a mode goes with the path. RMDIR2 and REMOVE2 differ
  // from their plain forms in the same way, with a flag.
  VFS_CMD_MKDIR2 = 33,
  VFS_CMD_MKNOD = 34,
  VFS_CMD_MKFIFO = 35,
  VFS_CMD_LINK = 36,
  VFS_CMD_SYMLINK = 37,
  VFS_CMD_RMDIR = 40,
  VFS_CMD_REMOVE = 41,
  VFS_CMD_RENAME2 = 42,
  VFS_CMD_READLINK = 43,
  VFS_CMD_STAT = 44,
  VFS_CMD_LSTAT = 45,
  VFS_CMD_RMDIR2 = 46,
  VFS_CMD_REMOVE2 = 47,
  VFS_CMD_PATH50 = 50,
  VFS_CMD_TRUNCATE = 51,
  VFS_CMD_CHMOD = 52,
  VFS_CMD_LCHMOD = 53,
  VFS_CMD_CHOWN = 54,
  VFS_CMD_LCHOWN = 55,
  // The driver receives three completed times: null and zero entries have been replaced before the
  // command is sent.
  VFS_CMD_UTIME = 56,
  VFS_CMD_LUTIME = 57,
  VFS_CMD_GET_DIRENT = 58,
  VFS_CMD_CHDIR_MT = 59,
  VFS_CMD_CHDIR_RESOLVE = 60,
  VFS_CMD_GETXATTR = 70,
  VFS_CMD_SETXATTR = 71,
  VFS_CMD_REMOVEXATTR = 72,
  VFS_CMD_LISTXATTR = 73,
  VFS_CMD_FSETOPT = 100,
  VFS_CMD_FCHMOD = 101,
  VFS_CMD_FCHOWN = 102,
  VFS_CMD_FAUTO_DEL = 103,
};

// Argument records of the commands, fields in the contract's order.
struct vfs_arg_u64_t { uint64_t out; };
// Also carries the answer to VFS_CMD_FS_TYPE, which is sent with a size of 4.
struct vfs_arg_int_t { int out; };
// The type behind out depends on the command: os_statvfs_t for STATVFS, os_vol_info_t for VOL_INFO
// and os_stat_t for STAT and LSTAT. The driver must cast accordingly.
struct vfs_arg_path_out_t { const char *path; void *out; };
struct vfs_arg_path_int_t { const char *path; int value; };  // mode, flag byte or value
// dev is 64 bits wide here, while vfs_mknod takes 32 bits and widens them.
struct vfs_arg_mknod_t { const char *path; int mode; uint64_t dev; };
// For LINK, a is the old path and b the new one; for SYMLINK, a is the target and b the path of
// the link.
struct vfs_arg_2path_t { const char *a; const char *b; };  // old/new or target/path
struct vfs_arg_rename_t { const char *old_path; const char *new_path; int overwrite; };
struct vfs_arg_readlink_t { const char *path; char *buf; size_t size; };
struct vfs_arg_truncate_t { const char *path; uint64_t length; };
struct vfs_arg_chown_t { const char *path; uint32_t uid, gid; };
// Points to three entries in the sender's local array, so a driver must not keep the pointer after
// ioctl returns.
struct vfs_arg_utime_t { const char *path; const os_timespec_t *times; };  // access, modification, change
struct vfs_arg_dirent_t { const char *path; int flag; os_dirent_t *out; };
// cur is writable here, whereas the resolve record below takes it read-only and has a separate
// output buffer.
struct vfs_arg_chdir_mt_t { char *cur; const char *arg; int x; };
struct vfs_arg_chdir_resolve_t { const char *cur; const char *arg; char *out; size_t size; };
struct vfs_arg_getxattr_t { const char *path; const char *name; void *value; size_t size; };
struct vfs_arg_setxattr_t { const char *path; const char *name; const void *value; size_t size; int flags; };
struct vfs_arg_removexattr_t { const char *path; const char *name; };
struct vfs_arg_listxattr_t { const char *path; char *list; size_t size; };
struct vfs_arg_fsetopt_t { int a, b; };
struct vfs_arg_fchmod_t { int unused; int mode; };
struct vfs_arg_fchown_t { int unused; uint32_t uid, gid; };

// ---- lifecycle and mounts ----
int libvfs_init();
int libvfs_exit();
int libvfs_started();
vfs_mount_t *vfs_mount2(const char *url, int flags, verror_t *err);
vfs_mount_t *vfs_mount(const char *url, verror_t *err);
int vfs_umount(vfs_mount_t *mnt);
int vfs_statfs(vfs_mount_t *mnt, os_vol_info_t *out);
int vfs_query(vfs_mount_t *mnt, int *out);

// ---- errors of a mount, through any of its handles ----
vfs_mount_t *vfs_handle_mount(const void *handle);
int vfs_get_verrno(const void *handle);
int vfs_get_errno(const void *handle);
const char *vfs_strerror(const void *handle);
int vfs_get_error(const void *handle, verror_t *out);

int vfs_set_mnt_dir(vfs_mount_t *mnt, const char *dir);
char *vfs_dump_handles(vfs_mount_t *mnt);  // os_free

// ---- the qxfile connection ----
// File slots (open, close, seek, read, write, flush) and the context word.
void vfs_fill_qxfile_drv(uintptr_t ctx, qxfile_drv_t *drv);
// The mount and umount slots of the qxfile record.
uintptr_t vfs_qxfile_mount(const char *url, verror_t *err);
int vfs_qxfile_umount(uintptr_t mnt);
// Starts the core and installs the full record in the qxfile layer, so
// volume paths ("N:/...") and archive paths ("a.zip/x") open here. 0.
int vfs_qxfile_install();

// ---- files ----
vfs_handle_t *vfs_open(vfs_mount_t *mnt, const char *path, uint32_t flags);
vfs_handle_t *vfs_wopen(vfs_mount_t *mnt, const char *path, uint32_t access, uint32_t share, void *security,
                        uint32_t disposition, uint32_t attrs, void *tmpl);
vfs_handle_t *vfs_open2(vfs_mount_t *mnt, const char *path, uint32_t open_flags, int mode);
int vfs_close(vfs_handle_t *f);
ssize_t vfs_read(vfs_handle_t *f, void *buf, size_t len);
ssize_t vfs_write(vfs_handle_t *f, const void *buf, size_t len);
ssize_t vfs_pread(vfs_handle_t *f, void *buf, size_t len, int64_t off);
ssize_t vfs_pwrite(vfs_handle_t *f, const void *buf, size_t len, int64_t off);
// The archive driver takes whence 0 for the start, 1 for the current position and 2 for the end.
int64_t vfs_lseek(vfs_handle_t *f, int64_t off, int whence);
int vfs_fsync(vfs_handle_t *f);
int vfs_ftruncate(vfs_handle_t *f, int64_t len);
int vfs_fstat(vfs_handle_t *f, os_stat_t *out);
int vfs_futime(vfs_handle_t *f, const os_timespec_t *times);  // three times or null (now)
int vfs_flock(vfs_handle_t *f, int op);
int vfs_funlock(vfs_handle_t *f, int64_t off, int64_t len);
int vfs_flock2(vfs_handle_t *f, int op, int64_t off, int64_t len);
int64_t vfs_get_fsize(vfs_handle_t *f);
int vfs_fsetopt(vfs_handle_t *f, int a, int b);
int vfs_fchmod(vfs_handle_t *f, int mode);
int vfs_fchown(vfs_handle_t *f, uint32_t uid, uint32_t gid);
int vfs_fset_auto_del(vfs_handle_t *f, int flag);
int vfs_fioctl(vfs_handle_t *f, int cmd, void *arg, int size);

// ---- directories ----
vfs_handle_t *vfs_opendir2(vfs_mount_t *mnt, const char *path, const char *glob);
vfs_handle_t *vfs_opendir(vfs_mount_t *mnt, const char *path);
os_dirent_t *vfs_readdir(vfs_handle_t *d);
int vfs_seekdir(vfs_handle_t *d, int64_t pos);
int64_t vfs_telldir(vfs_handle_t *d);
int vfs_closedir(vfs_handle_t *d);
int vfs_dir_is_empty(vfs_mount_t *mnt, const char *path);

// ---- path operations through the driver's ioctl ----
uint64_t vfs_query_u64(vfs_mount_t *mnt);
// As with vfs_query_u64, a result of 0 can be a real answer or a failed command; the return value
// does not tell them apart.
int vfs_query_u32(vfs_mount_t *mnt);
int vfs_statvfs(vfs_mount_t *mnt, const char *path, os_statvfs_t *out);
int vfs_getcwd(vfs_mount_t *mnt, char *buf, int size);
int vfs_chdir(vfs_mount_t *mnt, const char *path);
// out may be null. When it is given, it is written even on failure, with 0 if the driver left no
// answer.
int vfs_get_fs_type(vfs_mount_t *mnt, int *out);
int vfs_get_vol_info(vfs_mount_t *mnt, const char *path, os_vol_info_t *out);
int vfs_umask(vfs_mount_t *mnt, int mask);
int vfs_access(vfs_mount_t *mnt, const char *path, int mode);
int vfs_create_file(vfs_mount_t *mnt, const char *path);
int vfs_mkdir(vfs_mount_t *mnt, const char *path);
int vfs_mkdir2(vfs_mount_t *mnt, const char *path, int mode);
int vfs_mknod(vfs_mount_t *mnt, const char *path, int mode, uint32_t dev);
int vfs_mkfifo(vfs_mount_t *mnt, const char *path, int mode);
int vfs_link(vfs_mount_t *mnt, const char *old_path, const char *new_path);
// Returns -1 without reaching the driver while the mount's mnt_dir is unset.
int vfs_symlink(vfs_mount_t *mnt, const char *target, const char *path);
int vfs_rmdir(vfs_mount_t *mnt, const char *path);
int vfs_remove(vfs_mount_t *mnt, const char *path);
int vfs_rename2(vfs_mount_t *mnt, const char *old_path, const char *new_path, int overwrite);
int vfs_readlink(vfs_mount_t *mnt, const char *path, char *buf, size_t size);
int vfs_stat(vfs_mount_t *mnt, const char *path, os_stat_t *out);
int vfs_lstat(vfs_mount_t *mnt, const char *path, os_stat_t *out);
int vfs_rmdir2(vfs_mount_t *mnt, const char *path, int flag);
int vfs_remove2(vfs_mount_t *mnt, const char *path, int flag);
int vfs_path_cmd50(vfs_mount_t *mnt, const char *path, int value);
int vfs_truncate(vfs_mount_t *mnt, const char *path, uint64_t length);
int vfs_chmod(vfs_mount_t *mnt, const char *path, int mode);
int vfs_lchmod(vfs_mount_t *mnt, const char *path, int mode);
int vfs_chown(vfs_mount_t *mnt, const char *path, uint32_t uid, uint32_t gid);
int vfs_lchown(vfs_mount_t *mnt, const char *path, uint32_t uid, uint32_t gid);
// times is null for "now" or points to exactly three entries. An entry whose seconds are 0 keeps
// the path's present value, which costs a stat first; if that stat fails, nothing is changed.
int vfs_utime(vfs_mount_t *mnt, const char *path, const os_timespec_t *times);
// The same rules, but the values to keep are read with lstat, so they are those of a link and not
// of its target.
int vfs_lutime(vfs_mount_t *mnt, const char *path, const os_timespec_t *times);
int vfs_get_dirent(vfs_mount_t *mnt, const char *path, int flag, os_dirent_t *out);
int vfs_chdir_mt(vfs_mount_t *mnt, char *cur, const char *arg, int x);
int vfs_chdir_resolve(vfs_mount_t *mnt, const char *cur, const char *arg, char *out, size_t size);
ssize_t vfs_getxattr(vfs_mount_t *mnt, const char *path, const char *name, void *value, size_t size);
int vfs_setxattr(vfs_mount_t *mnt, const char *path, const char *name, const void *value, size_t size, int flags);
int vfs_removexattr(vfs_mount_t *mnt, const char *path, const char *name);
ssize_t vfs_listxattr(vfs_mount_t *mnt, const char *path, char *list, size_t size);
// Runs a stat and hands out its kind field. out may be null, and it is left untouched when the
// stat fails.
int vfs_get_ftype(vfs_mount_t *mnt, const char *path, uint32_t *out);
