// Creating files, directories and links with given attributes, and applying
// mode, owner and times to paths and file objects.
#include "libpal/os/posix/os_fs_attr.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "libpal/basic/verror.h"
#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_fs.h"
#include "libpal/os/posix/os_link.h"
#include "liblog/log2.h"

namespace {

// Bit 0x800 of kind says which of the two mode fields holds the value, so callers go through here
// instead of reading mode.
uint32_t mode_of(const os_file_attr_t *a) { return (a->kind & OS_STAT_KIND_NO_MODE) ? a->mode2 : a->mode; }

void owner_of(const os_file_attr_t *a, uint32_t *uid, uint32_t *gid) {
  *uid = a->uid;
  *gid = a->gid;
  // Both ids must be 0 for the caller's own to be used: a record with uid 0 and gid 5 is applied
  // as it stands, even with bit 0x800 set.
  if ((a->kind & OS_STAT_KIND_NO_MODE) && a->uid == 0 && a->gid == 0) {
    *uid = (uint32_t)getuid();
    *gid = (uint32_t)getgid();
  }
}

}  // namespace

int os_path_set_attr(const char *path, const os_file_attr_t *attr) {
  if (path == nullptr || attr == nullptr) {
    errno = EINVAL;
    return -1;
  }
  struct stat st;
  // lstat looks at the name itself, not at what a link points to. When it fails, link stays false,
  // and the chmod below is tried and reports the error.
  const bool link = lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
  int rc = 0;
  // chmod follows links and would change the target, so a link skips this step. The mask drops the
  // file type bits: 0100644 is applied as 0644. A failure is remembered in rc and the later steps
  // still run.
  if (!link && os_chmod(path, (int)(mode_of(attr) & 07777)) != 0) rc = -1;
  uint32_t uid, gid;
  owner_of(attr, &uid, &gid);
  if (os_lchown(path, uid, gid) != 0) rc = -1;
  os_utimes_t t = {(int64_t)attr->atime, 0, (int64_t)attr->mtime, 0};
  if (os_lutime(path, &t) != 0) rc = -1;
  return rc;
}

int os_file_apply_attr(os_file_t *f, const os_file_attr_t *attr) {
  if (f == nullptr || attr == nullptr) {
    errno = EINVAL;
    return -1;
  }
  int rc = 0;
  // The file object calls return true on success, the reverse of the path calls above that return
  // 0.
  if (!os_file_fchmod(f, (int)(mode_of(attr) & 07777))) rc = -1;
  uint32_t uid, gid;
  owner_of(attr, &uid, &gid);
  if (!os_file_fchown(f, uid, gid)) rc = -1;
  os_file_times_t t = {};
  t.atime.sec = (int64_t)attr->atime;
  t.mtime.sec = (int64_t)attr->mtime;
  if (!os_file_futime(f, &t)) rc = -1;
  return rc;
}

int os_create_file_or_dir(const char *path, const os_file_attr_t *attr) {
  if (path == nullptr || attr == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // The low nine bits must match the directory kind exactly; higher flags such as 0x200 or 0x800
  // do not disturb the test.
  if ((attr->kind & 0x1ff) == OS_STAT_KIND_DIR) {
    if (os_mkdirs(path) != 0) return -1;
    return os_path_set_attr(path, attr);
  }
  if (attr->kind & OS_STAT_KIND_LINK) {
    // A link cannot be made over an existing name, so the name is cleared first. The result is
    // ignored because having nothing there is normal.
    os_remove_path(path);
    if (attr->kind & OS_STAT_KIND_JUNCTION) {
      PL_LOG(LOG_LV_ERR, "pal", "os_create_junction [%s]->[%s] error: not supported", path,
             attr->link ? attr->link : "");
      os_verr_set(VERR_NOT_SUPPORTED);
      return -1;
    }
    // path becomes the link, pointing at the record's link text.
    if (attr->link == nullptr || os_symlink(attr->link, path) != 0) {
      if (attr->link == nullptr) errno = EINVAL;
      return -1;
    }
    return os_path_set_attr(path, attr);
  }
  os_file_t *f = os_file_open(path, 0x4002a);
  if (f == nullptr) return -1;
  int rc = os_file_apply_attr(f, attr);
  // A failed close counts as a failure even when the attributes were applied.
  if (!os_file_close(f)) rc = -1;
  return rc;
}

int os_create_file_or_dir_xattr(const char *list, const os_file_attr_t *attr) {
  const char *items[3] = {};
  int count = 0;
  // Each item ends with a NUL and an empty item ends the list, so path, "X", name gives count 3.
  // Reading stops after three items.
  if (list)
    for (const char *p = list; *p && count < 3; p += strlen(p) + 1) items[count++] = p;
  if (count == 1) return os_create_file_or_dir(items[0], attr);
  if (count == 3 && strcmp(items[1], "X") == 0) return os_setxattr(items[0], items[2], "", 0) == 0 ? 0 : -1;
  os_verr_set(count >= 2 && strcmp(items[1], "S") == 0 ? VERR_NOT_SUPPORTED : VERR_INVALID_PARAMETER);
  return -1;
}
