// The directory reader: entries with their stat record, link texts, mount
// points and sparse files; seeking by raw-entry index; one-path entries and
// the removal of old files by name pattern.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_fs_int.h"
#include "libpal/regex/str_glob.h"
#include "libpal/string/path_build.h"
#include "libpal/string/str_bound.h"
#include "liblog/log2.h"

// Lists a directory one entry at a time into a record inside the reader, so an entry and its
// strings last only until the next read or the close. Opening normalises the path, resolves a
// link, and holds both a stream for the names and a descriptor for stat calls relative to it. A
// read passes over names the pattern refuses, then fills in type, link text, attributes and stat
// data. Seeking replays raw entries up to an index. The removal of old files uses the same reader,
// sorts the names it collected and deletes from the front.
os_dir_t *os_dir_open3(const char *path, const char *glob, uint32_t flags) {
  if (path == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  auto *d = static_cast<os_dir_t *>(os_malloc0(sizeof(os_dir_t)));
  if (d == nullptr) return nullptr;
  // Zero is a valid descriptor, so the zeroed record needs -1 here before a failure can lead to
  // os_dir_close, which closes fd when it is 0 or more.
  d->fd = -1;
  d->flags = flags;
  if (!fs_path_norm(path, d->path)) goto fail;
  {
    char resolved[4096];
    if (fs_readlink_abs(d->path, resolved, sizeof resolved) == 0) memcpy(d->path, resolved, strlen(resolved) + 1);
  }
  if (glob && (d->glob = os_strdup(glob)) == nullptr) goto fail;
  if ((d->dir = opendir(d->path)) == nullptr) goto fail;
  {
    struct stat st;
    if (stat(d->path, &st) != 0) goto fail;
    // Reads compare this device number with that of each subdirectory to find mount points.
    d->dev = (uint64_t)st.st_dev;
  }
  if ((d->fd = open(d->path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) goto fail;
  return d;
fail:
  // Closing may change errno, so the cause of the failure is carried across it.
  int saved = errno;
  os_dir_close(d);
  errno = saved;
  return nullptr;
}

os_dir_t *os_dir_open(const char *path) { return os_dir_open3(path, nullptr, OS_DIR_LINK_TEXT); }
os_dir_t *os_dir_glob_open(const char *path, const char *glob) {
  return os_dir_open3(path, glob, OS_DIR_LINK_TEXT);
}

// A link's text into ent->link as the flags ask.
static void read_link_text(uint32_t flags, const char *full, os_dirent_t *ent) {
  // The absolute form wins when both flags are set. With neither, link is not touched, so callers
  // clear it first.
  if (flags & OS_DIR_LINK_ABS)
    fs_readlink_abs(full, ent->link, sizeof ent->link);
  else if (flags & OS_DIR_LINK_TEXT)
    fs_readlink(full, ent->link, sizeof ent->link);
}

// The system's entry types; DT_UNKNOWN is settled from the lstat record, so
// that a file system without types never shows a directory as a file.
os_dirent_t *os_dir_read(os_dir_t *d) {
  // readdir returns null both at the end and on an error, and leaves errno alone at the end, so
  // errno must be zero beforehand.
  errno = 0;
  if (d == nullptr || d->dir == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  os_dirent_t *ent = &d->ent;
  // The previous entry's listing is freed here, so a caller that still needs it must copy it
  // before reading on.
  os_free(ent->xattr);
  ent->xattr = nullptr;
  ent->link[0] = 0;
  struct dirent *de;
  for (;;) {
    de = readdir(d->dir);
    if (de == nullptr) return nullptr;
    // Counted before the pattern test: if two raw entries are refused and the third matches, the
    // index is 3, and seeking to 3 later resumes right after it.
    d->index++;
    if (d->glob == nullptr || pl_glob_match_list(de->d_name, d->glob)) break;
  }
  memset(&ent->st, 0, sizeof ent->st);
  str_safecopy2(ent->name, sizeof ent->name, de->d_name);
  char full[4096];
  path_build2(full, sizeof full, d->path, de->d_name);

  struct stat lst;
  // The entry may have vanished since readdir; its stat record then stays zeroed, and it is still
  // returned with the kind taken from its type.
  const bool have_lst = fstatat(d->fd, de->d_name, &lst, AT_SYMLINK_NOFOLLOW) == 0;
  unsigned char type = de->d_type;
  if (type == DT_UNKNOWN && have_lst) type = S_ISDIR(lst.st_mode) ? DT_DIR : S_ISLNK(lst.st_mode) ? DT_LNK : DT_REG;
  uint32_t kind = type == DT_DIR ? OS_STAT_KIND_DIR : OS_STAT_KIND_OTHER;
  if (type == DT_LNK) {
    read_link_text(d->flags, full, ent);
    struct stat tst;
    // This second look follows the link to learn whether the target is a directory. A dangling
    // link fails here and keeps OS_STAT_KIND_OTHER.
    if (fstatat(d->fd, de->d_name, &tst, 0) == 0) kind = S_ISDIR(tst.st_mode) ? OS_STAT_KIND_DIR : OS_STAT_KIND_OTHER;
    kind |= OS_STAT_KIND_LINK;
  }
  if (d->flags & OS_DIR_XATTR) ent->xattr = os_get_file_xattr_info(full);
  if (have_lst) {
    os_stat_from_native(&lst, &ent->st);
    if (S_ISDIR(lst.st_mode)) {
      // A different device means a file system is mounted there. The entry ".." can match too,
      // when the listed directory is itself the root of a mount.
      if ((uint64_t)lst.st_dev != d->dev) {
        kind |= OS_STAT_KIND_LINK;
        memcpy(ent->link, ".", 2);
      }
    } else if ((uint64_t)lst.st_blocks * 512 < (uint64_t)lst.st_size) {
      // st_blocks counts units of 512 bytes: a size of 1048576 with 8 blocks has only 4096 bytes
      // allocated and is marked.
      kind |= OS_STAT_KIND_SPARSE;
    }
  }
  // Assigned after the conversion, so that the kind worked out here stands whatever
  // os_stat_from_native stored.
  ent->st.kind = kind;
  // A probe above, such as that of a dangling link, may have set errno although the entry is good.
  errno = 0;
  return ent;
}

uint64_t os_dir_tell(os_dir_t *d) { return d ? d->index : 0; }

// Reads and drops raw entries until index n or the end of the stream.
static void skip_to(os_dir_t *d, uint64_t n) {
  while (d->index < n && readdir(d->dir) != nullptr) d->index++;
}

int os_dir_seek(os_dir_t *d, uint64_t index) {
  if (d == nullptr || d->dir == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (index == d->index) return 0;
  if (index < d->index) {
    // The stream is only read forwards, so an earlier index starts again on a new one: going from
    // 5 to 2 drops two raw entries. It is opened before the old one is closed, so a failure leaves
    // the reader at its old position.
    DIR *fresh = opendir(d->path);
    if (fresh == nullptr) return -1;
    closedir(d->dir);
    d->dir = fresh;
    d->index = 0;
  }
  skip_to(d, index);
  // Stored even if the stream ended sooner: seeking to 10 among 4 entries makes os_dir_tell answer
  // 10.
  d->index = index;
  return 0;
}

int os_dir_close(os_dir_t *d) {
  if (d == nullptr) return 0;
  os_free(d->ent.xattr);
  if (d->fd >= 0) close(d->fd);
  if (d->dir) closedir(d->dir);
  os_free(d->glob);
  os_free(d);
  return 0;
}

const char *os_dir_path(os_dir_t *d) { return d ? d->path : nullptr; }

int os_get_dirent(const char *path, uint32_t flags, os_dirent_t *ent) {
  if (path == nullptr || ent == nullptr) {
    errno = EINVAL;
    return -1;
  }
  char fixed[4096];
  if (!fs_path_norm(path, fixed)) return -1;
  size_t n = strlen(fixed);
  // A trailing slash would leave no name after the last separator, so it is cut; the root keeps
  // its slash and is named by it.
  if (n > 1 && fixed[n - 1] == '/') fixed[--n] = 0;
  memset(&ent->st, 0, sizeof ent->st);
  ent->link[0] = 0;
  if (os_lstat(fixed, &ent->st) != 0) return -1;
  const char *sep = strrchr(fixed, '/');
  str_safecopy2(ent->name, sizeof ent->name, sep && sep[1] ? sep + 1 : fixed);
  if (ent->st.kind & OS_STAT_KIND_LINK) read_link_text(flags, fixed, ent);
  return 0;
}

int os_dir_glob_del_old_file(const char *dir, const char *glob, int keep) {
  return os_dir_glob_del_old_file_but(dir, glob, keep, nullptr);
}

int os_dir_glob_del_old_file_but(const char *dir, const char *glob, int keep, const char *open_path) {
  os_dir_t *d = os_dir_open3(dir, glob, 0);
  if (d == nullptr) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "os_opendir [%s] error: ", dir ? dir : "");
    return -1;
  }
  struct stat spared;
  bool spare = open_path != nullptr && stat(open_path, &spared) == 0;
  // The path is copied because the reader is freed before the removals, which still need it.
  std::string base = d->path;
  std::vector<std::string> names;
  while (os_dirent_t *e = os_dir_read(d)) {
    if (strcmp(e->name, ".") == 0 || strcmp(e->name, "..") == 0) continue;
    if (spare) {
      char full[4096];
      path_build2(full, sizeof full, base.c_str(), e->name);
      struct stat st;
      if (lstat(full, &st) == 0 && st.st_dev == spared.st_dev && st.st_ino == spared.st_ino) {
        if (keep > 0) keep--;  // the open file is one of those kept
        continue;
      }
    }
    // Names are only collected here and removed once the stream is closed, so that deleting cannot
    // disturb the listing.
    names.emplace_back(e->name);
  }
  os_dir_close(d);
  std::sort(names.begin(), names.end());
  int rc = 0;
  // With five names and keep 2, the first three in byte order go, so "old" holds only for names
  // that sort by age, such as ones with a zero-padded number. A negative keep removes all the
  // collected names.
  size_t drop = keep < 0 ? names.size() : names.size() > (size_t)keep ? names.size() - (size_t)keep : 0;
  for (size_t i = 0; i < drop; i++) {
    char full[4096];
    path_build2(full, sizeof full, base.c_str(), names[i].c_str());
    // One failure does not stop the loop; the remaining names are still tried and the result
    // becomes -1.
    if (full[0] == 0 || os_remove(full) != 0) rc = -1;
  }
  return rc;
}
