// File tests and small whole-file services: existence tests, creating and
// touching, removal, space checks, the byte-order mark and path wrappers.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_fs.h"
#include "libpal/os/posix/os_link.h"
#include "libpal/os/posix/os_mount.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_size.h"
#include "liblog/log2.h"

// stat follows links: a link to a directory gives 0 and a dangling link gives -1.
int os_is_file(const char *path) {
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0) return -1;
  return S_ISDIR(st.st_mode) ? 0 : 1;
}

int os_create_file(const char *path) {
  int is = os_is_file(path);
  if (is == 1) return 0;
  if (is == 0) {
    errno = EACCES;
    return -1;
  }
  // A null path comes this far because os_is_file answers -1 for it, the same as for a missing
  // file.
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // The result is not checked: if the parent is still missing, the open below fails and sets
  // errno.
  os_mkdirs_parent(path);
  // Without O_TRUNC, a file that another process creates after the test above keeps its contents.
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  return close(fd) == 0 ? 0 : -1;
}

int os_file_touch(const char *path) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  os_file_t *f = os_file_open(path, 0);
  if (f == nullptr) return -1;
  os_file_times_t t = {};
  t.atime.sec = t.mtime.sec = t.ctime.sec = (int64_t)time(nullptr);
  bool ok = os_file_futime(f, &t);
  // The close may change errno, so the value left by the time change is kept for the caller.
  int saved = errno;
  os_file_close(f);
  errno = saved;
  return ok ? 0 : -1;
}

// The path is tried as a file first and as a directory only when that fails, so the result and
// errno after a failure come from the directory attempt.
int os_remove_path(const char *path) {
  if (os_remove2(path, 0) == 0) return 0;
  return os_rmdir2(path, 0);
}

// Growing with fallocate proves the room is there (a plain size change
// would only make a sparse file); file systems without it fall back to
// growing the size.
int os_file_save_space_check(const char *path, int64_t size) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // A missing file is created here and stays behind, empty, after the check.
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st;
  int rc = 0;
  if (fstat(fd, &st) != 0) {
    rc = -1;
  } else if (st.st_size < size) {
    // Mode 0 also raises the file size, which is why the old size is put back below. With 1000
    // bytes in the file and size 5000, the range up to 5000 is allocated and the file is then cut
    // back to 1000. A file that already has size bytes skips all this.
    int r = fallocate(fd, 0, 0, (off_t)size);
    if (r != 0 && (errno == EOPNOTSUPP || errno == ENOSYS)) r = ftruncate(fd, (off_t)size);
    if (r != 0) rc = -1;
    // The cut runs after a failed growth too, and its own errno must not hide the reason for that
    // failure.
    int saved = errno;
    if (ftruncate(fd, st.st_size) != 0) PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "ftruncate error:");
    errno = saved;
  }
  int saved = errno;
  close(fd);
  errno = saved;
  return rc;
}

int os_file_space_check(const char *path, int64_t size, char *msg) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  char dir[4096];
  const char *sep = strrchr(path, '/');
  if (sep == nullptr) {
    memcpy(dir, ".", 2);
  } else {
    // A separator at the very start is kept as the directory: "/a" gives "/", "d/a" gives "d", and
    // a name without a separator gives ".".
    size_t n = sep == path ? 1 : (size_t)(sep - path);
    // A directory of exactly 4096 bytes is refused as well, since the NUL needs the last place.
    if (n >= sizeof dir) {
      errno = ENAMETOOLONG;
      return -1;
    }
    memcpy(dir, path, n);
    dir[n] = 0;
  }
  os_vol_info_t vi;
  if (os_get_vol_info(dir, &vi) != 0) return -1;
  // The sign is tested before the cast, because a negative size would turn into a huge unsigned
  // one.
  if (size <= 0 || vi.avail >= (uint64_t)size) return 0;
  if (msg) {
    char have[32], need[32];
    str_size_fmt(vi.avail, 0, have, sizeof have);
    str_size_fmt((uint64_t)size, 0, need, sizeof need);
    // The first call starts the text and the second appends to it, so their order matters.
    str_sprintf_s2(msg, 4096, "%s free=[%s] ", dir, have);
    strcat_printf2(msg, 4096, " need=[%s] not enough space", need);
  }
  return 1;
}

// The seek is absolute, so the stream has to be seekable and at its start. EF BB BF 41 leaves 41
// as the next byte; a file of two bytes, or one with other leading bytes, is rewound to 0.
void os_file_skip_bom(FILE *fp) {
  if (fp == nullptr) return;
  unsigned char b[3];
  size_t n = fread(b, 1, 3, fp);
  bool bom = n == 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf;
  fseek(fp, bom ? 3 : 0, SEEK_SET);
}

// The mark goes to the current position, so this has to come before any other output to the
// stream.
void os_file_write_bom(FILE *fp) {
  static const unsigned char kBom[3] = {0xef, 0xbb, 0xbf};
  if (fp) fwrite(kBom, 1, 3, fp);
}

// A null path is copied as an empty string; with a null buffer or size 0 nothing is written.
char *os_path_copy(const char *path, char *buf, size_t size) {
  if (buf && size) str_safecopy(buf, size, path ? path : "");
  return buf;
}

int pl_access(const char *path, int mode) { return path && access(path, mode) == 0 ? 0 : -1; }
int pl_mkdir(const char *path, int mode) { return os_mkdir2(path, mode); }
int pl_unlink(const char *path) { return os_unlink(path); }
int pl_remove(const char *path) { return os_remove(path); }
int pl_rmdir(const char *path) { return os_rmdir(path); }
int pl_rename(const char *old_path, const char *new_path) { return os_rename2(old_path, new_path, 1); }
int pl_link(const char *old_path, const char *new_path) { return os_link(old_path, new_path); }
int pl_symlink(const char *target, const char *path) { return os_symlink(target, path); }

// st is left untouched, so a caller must not read it after the call.
int pl_stat(const char *path, os_stat_t *st) {
  (void)path, (void)st;
  PL_LOG(LOG_LV_ERR, "pal", "no imp!");
  return -1;
}

int pl_lstat(const char *path, os_stat_t *st) {
  (void)path, (void)st;
  PL_LOG(LOG_LV_ERR, "pal", "no imp!");
  return -1;
}
