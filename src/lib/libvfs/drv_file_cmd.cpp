// The file driver's command channel: path commands on a mount (paths joined
// onto the root and kept inside it) and the commands on an open file.
#include <cerrno>
#include <cstring>

#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_fs.h"
#include "libpal/os/posix/os_host.h"
#include "libpal/os/posix/os_link.h"
#include "libpal/os/posix/os_mount.h"
#include "libpal/os/posix/os_stat.h"
#include "libpal/os/posix/os_wrap.h"
#include "libpal/os/posix/pl_chdir.h"
#include "libpal/string/path_build.h"
#include "libvfs/drv_file_int.h"

namespace {

// The result of an operation that returns 0 or a count, or -1 with errno.
long done(fs_mnt_t *m, long rc) {
  if (rc < 0) {
    fs_err(m);
    return -1;
  }
  return rc;
}

os_utimes_t utimes_of(const os_timespec_t *t) {
  return os_utimes_t{t[0].sec, t[0].nsec, t[1].sec, t[1].nsec};
}

int file_cmd(fs_file_t *f, int cmd, void *arg) {
  fs_mnt_t *m = f->m;
  switch (cmd) {
    case VFS_CMD_FSETOPT: {
      auto *r = static_cast<vfs_arg_fsetopt_t *>(arg);
      struct {
        int a;
        uint8_t b;
      } rec = {r->a, (uint8_t)r->b};
      return os_file_ioctl(f->file, 10, &rec, (int)sizeof rec) ? 0 : fs_err(m);
    }
    case VFS_CMD_FCHMOD:
      return os_file_fchmod(f->file, static_cast<vfs_arg_fchmod_t *>(arg)->mode) ? 0 : fs_err(m);
    case VFS_CMD_FCHOWN: {
      auto *r = static_cast<vfs_arg_fchown_t *>(arg);
      return os_file_fchown(f->file, r->uid, r->gid) ? 0 : fs_err(m);
    }
    case VFS_CMD_FAUTO_DEL:
      os_file_set_auto_del(f->file, *static_cast<uint8_t *>(arg));
      return 0;
    default:
      VERROR_SET(m->err, VERR_INVALID_PARAMETER, "%s", "");
      return -1;
  }
}

// Commands whose record starts with one path, joined (follow: the operation
// follows a final link) into full.
int mount_cmd(fs_mnt_t *m, int cmd, void *arg, int size) {
  char full[PL_MAX_PATH], full2[PL_MAX_PATH];
  auto path_of = [&](bool follow) { return fs_join(m, *static_cast<const char **>(arg), full, follow) == 0; };
  switch (cmd) {
    case VFS_CMD_QUERY_U32:
      static_cast<vfs_arg_int_t *>(arg)->out = 0;
      return -1;
    case VFS_CMD_STATVFS: {
      auto *r = static_cast<vfs_arg_path_out_t *>(arg);
      if (!path_of(true)) return -1;
      return (int)done(m, os_statvfs(full, static_cast<os_statvfs_t *>(r->out)));
    }
    case VFS_CMD_GETCWD:
      return os_getcwd(static_cast<char *>(arg), (size_t)size) ? 0 : -1;
    case VFS_CMD_CHDIR:
      if (fs_join(m, static_cast<const char *>(arg), full, true) != 0) return -1;
      return (int)done(m, os_chdir(full));
    case VFS_CMD_FS_TYPE:
      static_cast<vfs_arg_int_t *>(arg)->out = VFS_FS_FILE;
      return 0;
    case VFS_CMD_VOL_INFO: {
      auto *r = static_cast<vfs_arg_path_out_t *>(arg);
      if (!path_of(true)) return -1;
      return (int)done(m, os_get_vol_info(full, static_cast<os_vol_info_t *>(r->out)));
    }
    case VFS_CMD_UMASK:
      os_umask(size);
      return 0;
    case VFS_CMD_ACCESS: {
      auto *r = static_cast<vfs_arg_path_int_t *>(arg);
      if (!path_of(true)) return -1;
      return (int)done(m, os_access(full, r->value));
    }
    case VFS_CMD_CREATE_FILE:
    case VFS_CMD_MKDIR:
    case VFS_CMD_RMDIR:
    case VFS_CMD_REMOVE: {
      if (fs_join(m, static_cast<const char *>(arg), full, cmd == VFS_CMD_CREATE_FILE) != 0) return -1;
      int rc = cmd == VFS_CMD_CREATE_FILE ? os_create_file(full)
               : cmd == VFS_CMD_MKDIR     ? os_mkdir(full)
               : cmd == VFS_CMD_RMDIR     ? os_rmdir(full)
                                          : os_remove(full);
      return (int)done(m, rc);
    }
    case VFS_CMD_MKDIR2:
    case VFS_CMD_MKFIFO:
    case VFS_CMD_RMDIR2:
    case VFS_CMD_REMOVE2: {
      auto *r = static_cast<vfs_arg_path_int_t *>(arg);
      if (!path_of(false)) return -1;
      int rc = cmd == VFS_CMD_MKDIR2   ? os_mkdir2(full, r->value)
               : cmd == VFS_CMD_MKFIFO ? os_mkfifo(full, r->value)
               : cmd == VFS_CMD_RMDIR2 ? os_rmdir2(full, (uint8_t)r->value)
                                       : os_remove2(full, (uint8_t)r->value);
      return (int)done(m, rc);
    }
    case VFS_CMD_MKNOD: {
      auto *r = static_cast<vfs_arg_mknod_t *>(arg);
      if (!path_of(false)) return -1;
      return (int)done(m, os_mknod(full, r->mode, r->dev));
    }
    case VFS_CMD_LINK:
    case VFS_CMD_RENAME2: {
      auto *r = static_cast<vfs_arg_2path_t *>(arg);
      if (fs_join(m, r->a, full, false) != 0 || fs_join(m, r->b, full2, false) != 0) return -1;
      if (cmd == VFS_CMD_LINK) return (int)done(m, os_link(full, full2));
      return (int)done(m, os_rename2(full, full2, (uint8_t)static_cast<vfs_arg_rename_t *>(arg)->overwrite));
    }
    case VFS_CMD_SYMLINK: {
      // The target is the link's text; following it later is checked then.
      auto *r = static_cast<vfs_arg_2path_t *>(arg);
      if (r->a == nullptr || fs_join(m, r->b, full, false) != 0) return -1;
      return (int)done(m, os_symlink(r->a, full));
    }
    case VFS_CMD_READLINK: {
      auto *r = static_cast<vfs_arg_readlink_t *>(arg);
      if (!path_of(false)) return -1;
      return (int)done(m, os_readlink(full, r->buf, r->size));
    }
    case VFS_CMD_STAT:
    case VFS_CMD_LSTAT: {
      auto *r = static_cast<vfs_arg_path_out_t *>(arg);
      if (!path_of(cmd == VFS_CMD_STAT)) return -1;
      auto *st = static_cast<os_stat_t *>(r->out);
      return (int)done(m, cmd == VFS_CMD_STAT ? os_stat(full, st) : os_lstat(full, st));
    }
    case VFS_CMD_PATH50:
      return 0;
    case VFS_CMD_TRUNCATE: {
      auto *r = static_cast<vfs_arg_truncate_t *>(arg);
      if (!path_of(true)) return -1;
      return (int)done(m, os_truncate(full, (int64_t)r->length));
    }
    case VFS_CMD_CHMOD:
    case VFS_CMD_LCHMOD: {
      auto *r = static_cast<vfs_arg_path_int_t *>(arg);
      if (!path_of(cmd == VFS_CMD_CHMOD)) return -1;
      return (int)done(m, cmd == VFS_CMD_CHMOD ? os_chmod(full, r->value) : os_lchmod(full, r->value));
    }
    case VFS_CMD_CHOWN:
    case VFS_CMD_LCHOWN: {
      auto *r = static_cast<vfs_arg_chown_t *>(arg);
      if (!path_of(cmd == VFS_CMD_CHOWN)) return -1;
      return (int)done(m, cmd == VFS_CMD_CHOWN ? os_chown(full, r->uid, r->gid) : os_lchown(full, r->uid, r->gid));
    }
    case VFS_CMD_UTIME:
    case VFS_CMD_LUTIME: {
      auto *r = static_cast<vfs_arg_utime_t *>(arg);
      if (!path_of(cmd == VFS_CMD_UTIME)) return -1;
      os_utimes_t t = utimes_of(r->times);
      return (int)done(m, cmd == VFS_CMD_UTIME ? os_utime(full, &t) : os_lutime(full, &t));
    }
    case VFS_CMD_GET_DIRENT: {
      // Joined like every other path, so the entry is one of the mount's.
      auto *r = static_cast<vfs_arg_dirent_t *>(arg);
      if (!path_of(false)) return -1;
      return (int)done(m, os_get_dirent(full, (uint8_t)r->flag, r->out));
    }
    case VFS_CMD_CHDIR_MT: {
      auto *r = static_cast<vfs_arg_chdir_mt_t *>(arg);
      return (int)done(m, os_chdir_mt(r->cur, r->arg));
    }
    case VFS_CMD_CHDIR_RESOLVE: {
      auto *r = static_cast<vfs_arg_chdir_resolve_t *>(arg);
      if (os_chdir_resolve(r->cur, r->arg, r->out, r->size) == nullptr) {
        errno = ENAMETOOLONG;
        return fs_err(m);
      }
      return 0;
    }
    case VFS_CMD_GETXATTR: {
      auto *r = static_cast<vfs_arg_getxattr_t *>(arg);
      if (!path_of(false)) return -1;
      return (int)done(m, os_getxattr(full, r->name, r->value, r->size));
    }
    case VFS_CMD_SETXATTR: {
      auto *r = static_cast<vfs_arg_setxattr_t *>(arg);
      if (!path_of(false)) return -1;
      return (int)done(m, os_setxattr(full, r->name, r->value, r->size));
    }
    case VFS_CMD_REMOVEXATTR: {
      auto *r = static_cast<vfs_arg_removexattr_t *>(arg);
      if (!path_of(false)) return -1;
      return (int)done(m, os_removexattr(full, r->name));
    }
    case VFS_CMD_LISTXATTR: {
      auto *r = static_cast<vfs_arg_listxattr_t *>(arg);
      if (!path_of(false)) return -1;
      return (int)done(m, os_listxattr(full, r->list, r->size));
    }
    default:
      VERROR_SET(m->err, VERR_INVALID_PARAMETER, "%s", "");
      return -1;
  }
}

}  // namespace

int fs_ioctl(void *h, int cmd, void *arg, int size) {
  int kind = *static_cast<int *>(h);
  if (kind == 2) return file_cmd(static_cast<fs_file_t *>(h), cmd, arg);
  auto *m = static_cast<fs_mnt_t *>(h);
  // Records that start with a path need one, as do the path-alone commands.
  if (arg == nullptr && cmd != VFS_CMD_UMASK && cmd != VFS_CMD_PATH50) {
    VERROR_SET(m->err, VERR_INVALID_PARAMETER, "%s", "");
    return -1;
  }
  return mount_cmd(m, cmd, arg, size);
}
