// The portable stat record filled from and turned into the system's stat
// structure, and the stat, time and truncate calls on paths.
#include "libpal/os/posix/os_stat.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Each query fills a stack struct stat with the system call and converts it through
// os_stat_from_native only on success, so a failed call leaves the caller's record as it was.
// os_stat_to_native goes the other way and makes up a mode when the record says it has none. Both
// time setters go through set_times and differ only in its flags. Nothing is kept between calls.
static os_timespec_t from_ts(const struct timespec &t) { return {(int64_t)t.tv_sec, (uint32_t)t.tv_nsec}; }
static struct timespec to_ts(const os_timespec_t &t) { return {(time_t)t.sec, (long)t.nsec}; }

void os_stat_from_native(const struct stat *st, os_stat_t *out) {
  memset(out, 0, sizeof *out);
  // The kind is a class in the low byte plus flags: a link gives 0x102, while regular files,
  // devices and pipes all give 2. The link case can arise from os_lstat but not from os_stat,
  // which reports on the link's target.
  if (S_ISDIR(st->st_mode))
    out->kind = OS_STAT_KIND_DIR;
  else if (S_ISLNK(st->st_mode))
    out->kind = OS_STAT_KIND_OTHER | OS_STAT_KIND_LINK;
  else
    out->kind = OS_STAT_KIND_OTHER;
  out->mode = (uint32_t)st->st_mode;
  out->uid = (uint32_t)st->st_uid;
  out->gid = (uint32_t)st->st_gid;
  out->size = (uint64_t)st->st_size;
  out->atime = from_ts(st->st_atim);
  out->mtime = from_ts(st->st_mtim);
  out->ctime = from_ts(st->st_ctim);
  out->nlink = (uint64_t)st->st_nlink;
  out->dev = (uint64_t)st->st_dev;
  out->rdev = (uint64_t)st->st_rdev;
  out->ino = (uint64_t)st->st_ino;
  out->blksize = (uint64_t)st->st_blksize;
  out->blocks = (uint64_t)st->st_blocks;
}

void os_stat_to_native(const os_stat_t *in, struct stat *st) {
  memset(st, 0, sizeof *st);
  // Without a mode, one is made from the class alone: 0x801 & 0xff is 1, so 040775, a directory;
  // 0x902 & 0xff is 2, so 0100775, a regular file despite its link flag.
  if (in->kind & OS_STAT_KIND_NO_MODE)
    st->st_mode = (in->kind & 0xff) == OS_STAT_KIND_DIR ? 040775 : 0100775;
  else
    st->st_mode = (mode_t)in->mode;
  st->st_uid = (uid_t)in->uid;
  st->st_gid = (gid_t)in->gid;
  st->st_size = (off_t)in->size;
  st->st_atim = to_ts(in->atime);
  st->st_mtim = to_ts(in->mtime);
  st->st_ctim = to_ts(in->ctime);
  st->st_nlink = (nlink_t)in->nlink;
  st->st_dev = (dev_t)in->dev;
  st->st_rdev = (dev_t)in->rdev;
  st->st_ino = (ino_t)in->ino;
  st->st_blksize = (blksize_t)in->blksize;
  st->st_blocks = (blkcnt_t)in->blocks;
}

int os_stat(const char *path, os_stat_t *out) {
  struct stat st;
  if (path == nullptr || out == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (stat(path, &st) != 0) return -1;
  os_stat_from_native(&st, out);
  return 0;
}

int os_lstat(const char *path, os_stat_t *out) {
  struct stat st;
  if (path == nullptr || out == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (lstat(path, &st) != 0) return -1;
  os_stat_from_native(&st, out);
  return 0;
}

int os_fstat(int fd, os_stat_t *out) {
  struct stat st;
  if (out == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (fstat(fd, &st) != 0) return -1;
  os_stat_from_native(&st, out);
  return 0;
}

static int set_times(const char *path, const os_utimes_t *t, int flags) {
  if (path == nullptr || t == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // utimensat takes the access time first and the modification time second.
  struct timespec ts[2] = {{(time_t)t->atime_sec, (long)t->atime_nsec}, {(time_t)t->mtime_sec, (long)t->mtime_nsec}};
  return utimensat(AT_FDCWD, path, ts, flags) == 0 ? 0 : -1;
}

int os_utime(const char *path, const os_utimes_t *times) { return set_times(path, times, 0); }
int os_lutime(const char *path, const os_utimes_t *times) { return set_times(path, times, AT_SYMLINK_NOFOLLOW); }

int os_truncate(const char *path, int64_t length) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // Shrinking drops the tail; growing adds bytes that read as zero.
  return truncate(path, (off_t)length) == 0 ? 0 : -1;
}
