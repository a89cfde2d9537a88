// Operations on directories and names: tests, making directories with their
// parents, removing, renaming without replacing, canonical paths.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "libpal/basic/verror.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_fs_int.h"
#include "libpal/string/str_bound.h"

// Wraps the system calls on directories and names so that they mostly answer 0 or -1, with a null
// path turned into EINVAL before the call is made. Making a tree normalises the path and creates
// it level by level, and the parent variant first cuts off the last component. Removal takes
// either a plain path or a list of strings that may name an extended attribute instead. The
// canonical path functions report failure through an empty text, not a code.
static bool bad_path(const char *path) {
  if (path != nullptr) return false;
  errno = EINVAL;
  return true;
}

int os_is_dir(const char *path) {
  struct stat st;
  if (bad_path(path) || stat(path, &st) != 0) return -1;
  return S_ISDIR(st.st_mode) ? 1 : 0;
}

int os_mkdir2(const char *path, int mode) {
  if (bad_path(path)) return -1;
  // The second round covers a name that appears between the test and mkdir: a directory made by
  // another process counts as success, and something else gives EACCES. A dangling link fails both
  // rounds, since stat cannot follow it while mkdir finds the name taken, and ends as -1 with
  // EEXIST.
  for (int tries = 0; tries < 2; tries++) {
    int is = os_is_dir(path);
    if (is == 1) return 0;
    if (is == 0) {
      errno = EACCES;
      return -1;
    }
    if (mkdir(path, (mode_t)mode) == 0) return 0;
    if (errno != EEXIST) return -1;  // EEXIST: made meanwhile, look again
  }
  return -1;
}

int os_mkdir(const char *path) { return os_mkdir2(path, 0755); }

int os_mkdirs(const char *path) {
  char fixed[4096];
  if (bad_path(path) || !fs_path_norm(path, fixed)) return -1;
  // Starting at the second character keeps a leading slash from being cut to an empty name. With
  // /a/b/c in fixed, the loop makes /a and /a/b, and the call after it makes the full path.
  for (char *p = fixed + 1; *p; p++) {
    if (*p != '/') continue;
    *p = 0;
    int rc = os_mkdir2(fixed, 0755);
    *p = '/';
    if (rc != 0) return -1;
  }
  return os_mkdir(fixed);
}

int os_mkdirs_parent(const char *path) {
  if (bad_path(path)) return -1;
  const char *sep = strrchr(path, '/');
  const char *bsep = strrchr(path, '\\');
  // A backslash counts as a separator too, and the later of the two wins.
  if (bsep && (sep == nullptr || bsep > sep)) sep = bsep;
  if (sep == nullptr) return -1;
  // Nothing stands before a leading separator, so the root is named outright instead of passing an
  // empty path.
  if (sep == path) return os_mkdirs("/");
  size_t n = (size_t)(sep - path);
  char dir[4096];
  if (n >= sizeof dir) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(dir, path, n);
  dir[n] = 0;
  return os_mkdirs(dir);
}

int os_rmdir(const char *path) { return bad_path(path) || rmdir(path) != 0 ? -1 : 0; }

int os_rmdir2(const char *path, int flag) {
  (void)flag;
  return os_rmdir(path);
}

// Without overwriting, the kernel checks and renames in one step; where the
// file system cannot, an existing name is refused before the rename.
int os_rename2(const char *old_path, const char *new_path, int overwrite) {
  if (bad_path(old_path) || bad_path(new_path)) return -1;
  if (overwrite) return rename(old_path, new_path) == 0 ? 0 : -1;
  if (syscall(SYS_renameat2, AT_FDCWD, old_path, AT_FDCWD, new_path, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL is the answer of a file system without the flag and ENOSYS that of a kernel without the
  // call; other errors, EEXIST among them, are final.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat st;
  // lstat does not follow links, so a dangling link at the new name also counts as existing.
  if (lstat(new_path, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(old_path, new_path) == 0 ? 0 : -1;
}

int os_rename(const char *old_path, const char *new_path) { return os_rename2(old_path, new_path, 1); }

int os_unlink(const char *path) { return bad_path(path) || unlink(path) != 0 ? -1 : 0; }
int os_remove(const char *path) { return bad_path(path) || remove(path) != 0 ? -1 : 0; }

int os_remove2(const char *path, int flag) {
  (void)flag;
  return os_remove(path);
}

int os_remove_xattr_path(const char *list) {
  if (list == nullptr || list[0] == 0) {
    os_verr_set(VERR_INVALID_PARAMETER);
    return -1;
  }
  const char *items[3] = {};
  int count = 0;
  // Each step passes one terminator and an empty item ends the list, so even a single path needs a
  // second NUL after it. The items f, X and user.a remove the attribute user.a from f, while f
  // alone removes the file.
  for (const char *p = list; *p && count < 3; p += strlen(p) + 1) items[count++] = p;
  if (count == 1) return os_remove(items[0]);
  // The list is not empty here, so a count other than 1 means that items[1] is set.
  if (strcmp(items[1], "X") != 0) {
    os_verr_set(VERR_NOT_SUPPORTED);
    return -1;
  }
  if (count < 3) {
    os_verr_set(VERR_INVALID_PARAMETER);
    return -1;
  }
  return os_removexattr(items[0], items[2]) == 0 ? 0 : -1;
}

// With plain zero, path is read as a double-NUL list, so an ordinary string must not be passed
// that way.
int os_remove3(const char *path, int plain) { return plain ? os_remove(path) : os_remove_xattr_path(path); }

int os_umask(int mask) { return (int)(umask((mode_t)mask) & 0xffff); }

int os_set_file_attr(const char *path, uint32_t attrs) {
  (void)path, (void)attrs;
  return 0;
}

char *os_realpath_s(const char *path, char *buf, size_t size) {
  if (buf == nullptr || size == 0) return buf;
  buf[0] = 0;
  if (path == nullptr) return buf;
  // Given null, realpath allocates the result, which is freed below; one that does not fit in size
  // leaves the empty text set above.
  char *real = realpath(path, nullptr);
  if (real == nullptr) return buf;
  if (strlen(real) < size) memcpy(buf, real, strlen(real) + 1);
  free(real);
  return buf;
}

char *os_realpath(const char *path, char *buf) { return os_realpath_s(path, buf, 4096); }
