// The portable stat record os_stat_t and the stat, time-setting and
// truncating calls on paths.
#pragma once
#include <cstdint>

#include "libpal/os/posix/os_clock.h"

struct stat;

// Kind word of os_stat_t.
enum : uint32_t {
  OS_STAT_KIND_DIR = 1,
  OS_STAT_KIND_OTHER = 2,
  OS_STAT_KIND_LINK = 0x100,      // a symbolic link; from the directory reader also a mount point
  OS_STAT_KIND_JUNCTION = 0x200,  // attribute records only
  OS_STAT_KIND_SPARSE = 0x400,    // directory reader only
  OS_STAT_KIND_NO_MODE = 0x800,   // the mode field is not meaningful
};

// Defined naturally for this platform: nothing stores the record, so its
// size is never compared.
struct os_stat_t {
  uint32_t kind;
  uint32_t mode;  // the system's type and permission bits
  uint32_t uid, gid;
  uint64_t size;
  os_timespec_t atime, mtime, ctime;
  uint64_t nlink;
  uint64_t dev;
  uint64_t rdev;
  uint64_t ino;
  uint64_t blksize;
  uint64_t blocks;  // allocated 512-byte blocks
};

// Times to set: seconds and nanoseconds of access and modification.
struct os_utimes_t {
  int64_t atime_sec;
  uint32_t atime_nsec;
  int64_t mtime_sec;
  uint32_t mtime_nsec;
};

void os_stat_from_native(const struct stat *st, os_stat_t *out);
void os_stat_to_native(const os_stat_t *in, struct stat *st);

// 0, or -1 with errno set. os_stat follows links, os_lstat does not.
int os_stat(const char *path, os_stat_t *out);
int os_lstat(const char *path, os_stat_t *out);
// The record of an open descriptor.
int os_fstat(int fd, os_stat_t *out);

// Both times set with nanoseconds (zero is a time like any other); relative
// paths against the working directory. os_lutime does not follow a final link.
int os_utime(const char *path, const os_utimes_t *times);
int os_lutime(const char *path, const os_utimes_t *times);
int os_truncate(const char *path, int64_t length);
