// Links, special files, modes and owners, and reading a link's target as
// stored or as a path.
#include "libpal/os/posix/os_link.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libpal/os/posix/os_fs_int.h"
#include "libpal/string/path_build.h"
#include "libpal/string/str_bound.h"

// Checks path arguments, makes one system call and folds its result to 0 or -1, with errno telling
// why. A null path is turned away with EINVAL before the system sees it. The two readers build on
// each other: fs_readlink gives the stored text and its length, and fs_readlink_abs joins a
// relative target to the link's own directory.
static bool bad_path(const char *path) {
  if (path != nullptr) return false;
  errno = EINVAL;
  return true;
}

static int ok(int r) { return r == 0 ? 0 : -1; }

int os_mknod(const char *path, int mode, uint64_t device) {
  return bad_path(path) ? -1 : ok(mknod(path, (mode_t)mode, (dev_t)device));
}

int os_mkfifo(const char *path, int mode) { return bad_path(path) ? -1 : ok(mkfifo(path, (mode_t)mode)); }

int os_symlink(const char *target, const char *path) {
  return bad_path(target) || bad_path(path) ? -1 : ok(symlink(target, path));
}

int os_link(const char *old_path, const char *new_path) {
  return bad_path(old_path) || bad_path(new_path) ? -1 : ok(link(old_path, new_path));
}

int os_chmod(const char *path, int mode) { return bad_path(path) ? -1 : ok(chmod(path, (mode_t)mode)); }

// lstat looks at the link itself. The check must come before chmod, which would follow a link and
// change its target.
int os_lchmod(const char *path, int mode) {
  if (bad_path(path)) return -1;
  struct stat st;
  if (lstat(path, &st) != 0) return -1;
  if (S_ISLNK(st.st_mode)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ok(chmod(path, (mode_t)mode));
}

int os_chown(const char *path, uint32_t uid, uint32_t gid) {
  return bad_path(path) ? -1 : ok(chown(path, (uid_t)uid, (gid_t)gid));
}

int os_lchown(const char *path, uint32_t uid, uint32_t gid) {
  return bad_path(path) ? -1 : ok(lchown(path, (uid_t)uid, (gid_t)gid));
}

int fs_readlink(const char *link, char *out, size_t size) {
  if (bad_path(link) || out == nullptr || size == 0) {
    errno = EINVAL;
    return -1;
  }
  // readlink writes no terminator, so one byte is kept back for the zero stored at out[n].
  ssize_t n = readlink(link, out, size - 1);
  if (n < 0) {
    out[0] = 0;
    return -1;
  }
  out[n] = 0;
  return (int)n;
}

int fs_readlink_abs(const char *link, char *out, size_t size) {
  char target[4096];
  if (fs_readlink(link, target, sizeof target) < 0) {
    if (out && size) out[0] = 0;
    return -1;
  }
  if (target[0] == '/') return str_safecopy(out, size, target) == 0 ? 0 : -1;
  const char *sep = strrchr(link, '/');
  if (sep == nullptr) return str_safecopy(out, size, target) == 0 ? 0 : -1;
  char dir[4096];
  // The slash is kept: for "/a/b/link" sep is at 4, so n is 5 and dir becomes "/a/b/".
  size_t n = (size_t)(sep - link) + 1;
  if (n >= sizeof dir) {
    errno = ENAMETOOLONG;
    out[0] = 0;
    return -1;
  }
  memcpy(dir, link, n);
  dir[n] = 0;
  path_build2(out, size, dir, target);
  // An empty out is how a failed join shows here, so it is turned into an error.
  if (out[0] == 0) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}
