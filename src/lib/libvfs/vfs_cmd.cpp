// Path operations of a mount: each packs its arguments into the command's
// record and passes it to the driver's ioctl with the driver's mount handle.
#include <cstring>

#include "libpal/os/posix/os_stat.h"
#include "liblog/log2.h"
#include "libvfs/vfs_int.h"

namespace {

// Turns path operations into calls of the mounted driver's ioctl. Everything passes through one
// gate, which returns -1 for a handle that is not a mount and reports a driver without an ioctl as
// not supporting the operation. Above it, one helper sends a bare path and another a record with
// its size, so most public functions only pick a command and fill in fields. The records live on
// the stack, so a driver has to be done with them when ioctl returns. Setting times and asking for
// a file's type first go through the stat calls here when they need present values.
int mount_cmd(vfs_mount_t *m, int cmd, void *arg, int size) {
  if (!vfs_is_mount(m)) return -1;
  return m->drv->ioctl ? m->drv->ioctl(m->drv_mnt, cmd, arg, size) : vfs_not_supported(m);
}

// A path travels alone, with size -1.
int path_cmd(vfs_mount_t *m, int cmd, const char *path) {
  // A null path is stopped here because it would be the entire argument. Paths inside records are
  // not checked on this side, so the driver sees them as the caller gave them.
  if (path == nullptr) return -1;
  // The cast only fits the path to the void pointer; the driver must treat it as read-only.
  return mount_cmd(m, cmd, const_cast<char *>(path), -1);
}

// Takes the record by value and passes the address of that copy. Results can come back only
// through pointers inside the record, so commands that answer in a field of the record itself call
// mount_cmd directly with their own variable.
template <class R>
int rec_cmd(vfs_mount_t *m, int cmd, R rec) {
  return mount_cmd(m, cmd, &rec, (int)sizeof rec);
}

// No times: all three now. A time with seconds 0 takes the path's current one.
int complete_times(vfs_mount_t *m, const char *path, const os_timespec_t *in, os_timespec_t out[3], bool follow) {
  if (in == nullptr) {
    os_time_get(&out[0]);
    out[1] = out[2] = out[0];
  } else {
    // Reads three entries whatever the caller has set, so a shorter array would be overrun.
    memcpy(out, in, 3 * sizeof(os_timespec_t));
  }
  // With all three seconds set there is nothing to look up, and the stat is saved.
  if (out[0].sec != 0 && out[1].sec != 0 && out[2].sec != 0) return 0;
  os_stat_t st;
  // The choice of call decides whose times are kept: the target's with follow, the link's own
  // without it. A failure ends the operation before the driver is asked to change anything.
  if ((follow ? vfs_stat(m, path, &st) : vfs_lstat(m, path, &st)) != 0) return -1;
  // The whole time is replaced, not just its seconds. For input seconds 0, 500 and 900, only the
  // access time comes from st; the other two stay as given.
  if (out[0].sec == 0) out[0] = st.atime;
  if (out[1].sec == 0) out[1] = st.mtime;
  if (out[2].sec == 0) out[2] = st.ctime;
  return 0;
}

}  // namespace

uint64_t vfs_query_u64(vfs_mount_t *m) {
  // Preset to 0, since the result of the command is dropped and this value is returned if it
  // fails.
  vfs_arg_u64_t r = {0};
  mount_cmd(m, VFS_CMD_QUERY_U64, &r, sizeof r);
  return r.out;
}

int vfs_query_u32(vfs_mount_t *m) {
  vfs_arg_int_t r = {0};
  mount_cmd(m, VFS_CMD_QUERY_U32, &r, sizeof r);
  return r.out;
}

int vfs_statvfs(vfs_mount_t *m, const char *path, os_statvfs_t *out) {
  return rec_cmd(m, VFS_CMD_STATVFS, vfs_arg_path_out_t{path, out});
}
int vfs_getcwd(vfs_mount_t *m, char *buf, int size) { return mount_cmd(m, VFS_CMD_GETCWD, buf, size); }
int vfs_chdir(vfs_mount_t *m, const char *path) { return path_cmd(m, VFS_CMD_CHDIR, path); }

int vfs_get_fs_type(vfs_mount_t *m, int *out) {
  vfs_arg_int_t r = {0};
  // The size is that of the one int in the record, which the archive driver fills by writing an
  // int through arg.
  int rc = mount_cmd(m, VFS_CMD_FS_TYPE, &r, 4);
  // Done before looking at rc, so after a failed command the caller finds the preset 0 unless the
  // driver wrote something.
  if (out) *out = r.out;
  return rc;
}

int vfs_get_vol_info(vfs_mount_t *m, const char *path, os_vol_info_t *out) {
  return rec_cmd(m, VFS_CMD_VOL_INFO, vfs_arg_path_out_t{path, out});
}
// There is no record for a single int: the mask takes the place of the size.
int vfs_umask(vfs_mount_t *m, int mask) { return mount_cmd(m, VFS_CMD_UMASK, nullptr, mask); }
int vfs_access(vfs_mount_t *m, const char *path, int mode) {
  return rec_cmd(m, VFS_CMD_ACCESS, vfs_arg_path_int_t{path, mode});
}
int vfs_create_file(vfs_mount_t *m, const char *path) { return path_cmd(m, VFS_CMD_CREATE_FILE, path); }
int vfs_mkdir(vfs_mount_t *m, const char *path) { return path_cmd(m, VFS_CMD_MKDIR, path); }
int vfs_mkdir2(vfs_mount_t *m, const char *path, int mode) {
  return rec_cmd(m, VFS_CMD_MKDIR2, vfs_arg_path_int_t{path, mode});
}
int vfs_mknod(vfs_mount_t *m, const char *path, int mode, uint32_t dev) {
  return rec_cmd(m, VFS_CMD_MKNOD, vfs_arg_mknod_t{path, mode, (uint64_t)dev});
}
int vfs_mkfifo(vfs_mount_t *m, const char *path, int mode) {
  return rec_cmd(m, VFS_CMD_MKFIFO, vfs_arg_path_int_t{path, mode});
}
int vfs_link(vfs_mount_t *m, const char *old_path, const char *new_path) {
  return rec_cmd(m, VFS_CMD_LINK, vfs_arg_2path_t{old_path, new_path});
}

int vfs_symlink(vfs_mount_t *m, const char *target, const char *path) {
  // mount_cmd makes the same check, but too late here, because mnt_dir is read from the mount
  // first.
  if (!vfs_is_mount(m)) return -1;
  if (m->mnt_dir == nullptr) {
    PL_LOG(LOG_LV_ERR, VFS_TAG, "error:mnt_dir not set\n");
    return -1;
  }
  return rec_cmd(m, VFS_CMD_SYMLINK, vfs_arg_2path_t{target, path});
}

int vfs_rmdir(vfs_mount_t *m, const char *path) { return path_cmd(m, VFS_CMD_RMDIR, path); }
int vfs_remove(vfs_mount_t *m, const char *path) { return path_cmd(m, VFS_CMD_REMOVE, path); }
int vfs_rename2(vfs_mount_t *m, const char *old_path, const char *new_path, int overwrite) {
  return rec_cmd(m, VFS_CMD_RENAME2, vfs_arg_rename_t{old_path, new_path, overwrite});
}
int vfs_readlink(vfs_mount_t *m, const char *path, char *buf, size_t size) {
  return rec_cmd(m, VFS_CMD_READLINK, vfs_arg_readlink_t{path, buf, size});
}
// Also serves complete_times and vfs_get_ftype, so a driver that does not answer STAT makes
// vfs_get_ftype fail, and vfs_utime whenever a time has to be kept.
int vfs_stat(vfs_mount_t *m, const char *path, os_stat_t *out) {
  return rec_cmd(m, VFS_CMD_STAT, vfs_arg_path_out_t{path, out});
}
int vfs_lstat(vfs_mount_t *m, const char *path, os_stat_t *out) {
  return rec_cmd(m, VFS_CMD_LSTAT, vfs_arg_path_out_t{path, out});
}
int vfs_rmdir2(vfs_mount_t *m, const char *path, int flag) {
  return rec_cmd(m, VFS_CMD_RMDIR2, vfs_arg_path_int_t{path, flag});
}
int vfs_remove2(vfs_mount_t *m, const char *path, int flag) {
  return rec_cmd(m, VFS_CMD_REMOVE2, vfs_arg_path_int_t{path, flag});
}
// The value is handed to the driver untouched; nothing on this side interprets it.
int vfs_path_cmd50(vfs_mount_t *m, const char *path, int value) {
  return rec_cmd(m, VFS_CMD_PATH50, vfs_arg_path_int_t{path, value});
}
int vfs_truncate(vfs_mount_t *m, const char *path, uint64_t length) {
  return rec_cmd(m, VFS_CMD_TRUNCATE, vfs_arg_truncate_t{path, length});
}
int vfs_chmod(vfs_mount_t *m, const char *path, int mode) {
  return rec_cmd(m, VFS_CMD_CHMOD, vfs_arg_path_int_t{path, mode});
}
int vfs_lchmod(vfs_mount_t *m, const char *path, int mode) {
  return rec_cmd(m, VFS_CMD_LCHMOD, vfs_arg_path_int_t{path, mode});
}
int vfs_chown(vfs_mount_t *m, const char *path, uint32_t uid, uint32_t gid) {
  return rec_cmd(m, VFS_CMD_CHOWN, vfs_arg_chown_t{path, uid, gid});
}
int vfs_lchown(vfs_mount_t *m, const char *path, uint32_t uid, uint32_t gid) {
  return rec_cmd(m, VFS_CMD_LCHOWN, vfs_arg_chown_t{path, uid, gid});
}

int vfs_utime(vfs_mount_t *m, const char *path, const os_timespec_t *times) {
  os_timespec_t t[3];
  // The mount is checked first because complete_times may return without using it. Afterwards t
  // holds three usable times, so the driver never gets a null pointer even if the caller passed
  // one.
  if (!vfs_is_mount(m) || complete_times(m, path, times, t, true) != 0) return -1;
  return rec_cmd(m, VFS_CMD_UTIME, vfs_arg_utime_t{path, t});
}

int vfs_lutime(vfs_mount_t *m, const char *path, const os_timespec_t *times) {
  os_timespec_t t[3];
  // Passing false makes zero entries take the times of the link itself, in keeping with the
  // command that follows.
  if (!vfs_is_mount(m) || complete_times(m, path, times, t, false) != 0) return -1;
  return rec_cmd(m, VFS_CMD_LUTIME, vfs_arg_utime_t{path, t});
}

int vfs_get_dirent(vfs_mount_t *m, const char *path, int flag, os_dirent_t *out) {
  return rec_cmd(m, VFS_CMD_GET_DIRENT, vfs_arg_dirent_t{path, flag, out});
}
// The driver gets the caller's own cur buffer and may write to it, but the record carries no
// capacity for it.
int vfs_chdir_mt(vfs_mount_t *m, char *cur, const char *arg, int x) {
  return rec_cmd(m, VFS_CMD_CHDIR_MT, vfs_arg_chdir_mt_t{cur, arg, x});
}
// Here cur stays unchanged; the answer goes to out, whose capacity travels along in size.
int vfs_chdir_resolve(vfs_mount_t *m, const char *cur, const char *arg, char *out, size_t size) {
  return rec_cmd(m, VFS_CMD_CHDIR_RESOLVE, vfs_arg_chdir_resolve_t{cur, arg, out, size});
}
// The driver's ioctl result is returned as it is, as in vfs_listxattr.
ssize_t vfs_getxattr(vfs_mount_t *m, const char *path, const char *name, void *value, size_t size) {
  return rec_cmd(m, VFS_CMD_GETXATTR, vfs_arg_getxattr_t{path, name, value, size});
}
int vfs_setxattr(vfs_mount_t *m, const char *path, const char *name, const void *value, size_t size, int flags) {
  return rec_cmd(m, VFS_CMD_SETXATTR, vfs_arg_setxattr_t{path, name, value, size, flags});
}
int vfs_removexattr(vfs_mount_t *m, const char *path, const char *name) {
  return rec_cmd(m, VFS_CMD_REMOVEXATTR, vfs_arg_removexattr_t{path, name});
}
ssize_t vfs_listxattr(vfs_mount_t *m, const char *path, char *list, size_t size) {
  return rec_cmd(m, VFS_CMD_LISTXATTR, vfs_arg_listxattr_t{path, list, size});
}

int vfs_get_ftype(vfs_mount_t *m, const char *path, uint32_t *out) {
  os_stat_t st;
  int rc = vfs_stat(m, path, &st);
  if (rc != 0) {
    // An empty string stands in for a null path, because formatting null with %s is undefined. The
    // error text is read from the mount, where the failed stat left it.
    PL_LOG(LOG_LV_DBG, VFS_TAG, "stat(%s) error: %s\n", path ? path : "", vfs_strerror(m));
    return rc;
  }
  if (out) *out = st.kind;
  return rc;
}
