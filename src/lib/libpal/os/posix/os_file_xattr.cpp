// Extended attributes in the "user." name space (the link itself, never its
// target), the attribute listing text, and the "xattr" device.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <linux/limits.h>
#include <sys/xattr.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_file_int.h"

static constexpr char kNs[] = "user.";
static constexpr size_t kNsLen = sizeof kNs - 1;

// The system name of an attribute: "user." in front of the caller's name.
static bool full_name(const char *name, char (&out)[XATTR_NAME_MAX + 1]) {
  if (name == nullptr) {
    errno = EINVAL;
    return false;
  }
  size_t n = strlen(name);
  if (n == 0 || kNsLen + n > XATTR_NAME_MAX) {
    errno = n ? ERANGE : EINVAL;
    return false;
  }
  memcpy(out, kNs, kNsLen);
  memcpy(out + kNsLen, name, n + 1);
  return true;
}

ssize_t os_getxattr(const char *path, const char *name, void *value, size_t size) {
  char full[XATTR_NAME_MAX + 1];
  if (path == nullptr || !full_name(name, full)) return -1;
  ssize_t need = lgetxattr(path, full, nullptr, 0);
  if (value == nullptr || size == 0 || need <= 0) return need;
  if ((size_t)need > size) {
    errno = ERANGE;
    return -1;
  }
  return lgetxattr(path, full, value, size);
}

int os_setxattr(const char *path, const char *name, const void *value, size_t size) {
  char full[XATTR_NAME_MAX + 1];
  if (path == nullptr || !full_name(name, full)) return -1;
  return lsetxattr(path, full, value, size, 0);
}

int os_removexattr(const char *path, const char *name) {
  char full[XATTR_NAME_MAX + 1];
  if (path == nullptr || !full_name(name, full)) return -1;
  return lremovexattr(path, full);
}

// The "user." names of path without their prefix, each ended by NUL.
static bool user_names(const char *path, std::string &names) {
  std::string raw;
  for (;;) {
    ssize_t n = llistxattr(path, nullptr, 0);
    if (n < 0) return false;
    raw.resize((size_t)n);
    if (n == 0) break;
    ssize_t r = llistxattr(path, raw.data(), raw.size());
    if (r >= 0) {
      raw.resize((size_t)r);
      break;
    }
    if (errno != ERANGE) return false;  // the list grew in between: ask again
  }
  names.clear();
  for (size_t i = 0; i < raw.size();) {
    const char *item = raw.data() + i;
    size_t len = strnlen(item, raw.size() - i);
    if (len > kNsLen && strncmp(item, kNs, kNsLen) == 0) names.append(item + kNsLen, len - kNsLen + 1);
    i += len + 1;
  }
  return true;
}

ssize_t os_listxattr(const char *path, char *list, size_t size) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::string names;
  if (!user_names(path, names)) return -1;
  if (list == nullptr || size == 0) return (ssize_t)names.size();
  if (names.size() > size) {
    errno = ERANGE;
    return -1;
  }
  memcpy(list, names.data(), names.size());
  return (ssize_t)names.size();
}

char *os_get_file_xattr_info(const char *path) {
  std::string names;
  if (path == nullptr || !user_names(path, names) || names.empty()) return nullptr;
  std::string text;
  for (size_t i = 0; i < names.size(); i += strlen(names.data() + i) + 1) {
    const char *name = names.data() + i;
    ssize_t n = os_getxattr(path, name, nullptr, 0);
    if (n < 0) {
      PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "getxattr");
      continue;
    }
    char line[XATTR_NAME_MAX + 64];
    snprintf(line, sizeof line, "%s\t%s\t%lld\n", name, "X", (long long)n);
    text += line;
  }
  return text.empty() ? nullptr : os_strdup(text.c_str());
}

// ---- the "xattr" device: one attribute read and written like a file ----

struct xattr_rec_t {
  char *path;
  char *name;
  char *data;
  size_t size;
  size_t cap;
  size_t pos;
};

static void xattr_free(xattr_rec_t *r) {
  os_free(r->path);
  os_free(r->name);
  os_free(r->data);
  os_free(r);
}

static xattr_rec_t *rec_of(os_handle_t h) { return reinterpret_cast<xattr_rec_t *>(h); }

// Read-only opens load the whole value at once; others start empty.
static os_handle_t xattr_open3(const char *path, const char *kind, const char *name, uint32_t flags) {
  (void)kind;
  PL_ASSERT_RET_TAG("pal", path && name, "path && name", 0);
  auto *r = static_cast<xattr_rec_t *>(os_malloc0(sizeof(xattr_rec_t)));
  if (r == nullptr) return 0;
  r->path = os_strdup(path);
  r->name = os_strdup(name);
  if (r->path == nullptr || r->name == nullptr) {
    xattr_free(r);
    return 0;
  }
  if (flags & OS_FILE_RDONLY) {
    ssize_t n = os_getxattr(path, name, nullptr, 0);
    r->data = n >= 0 ? static_cast<char *>(os_malloc((size_t)n + 1)) : nullptr;
    ssize_t got = r->data ? (n ? os_getxattr(path, name, r->data, (size_t)n) : 0) : -1;
    if (got < 0) {
      int saved = errno;
      xattr_free(r);
      errno = saved;
      return 0;
    }
    r->size = r->cap = (size_t)got;
  }
  return reinterpret_cast<os_handle_t>(r);
}

static bool xattr_exit(os_handle_t h) {
  PL_ASSERT_RET_TAG("pal", h != 0, "h", false);
  xattr_free(rec_of(h));
  return true;
}

static ssize_t xattr_read(os_handle_t h, void *buf, size_t n) {
  PL_ASSERT_RET_TAG("pal", h && buf, "h && buf", -1);
  xattr_rec_t *r = rec_of(h);
  if (r->pos >= r->size) return 0;
  size_t m = r->size - r->pos < n ? r->size - r->pos : n;
  memcpy(buf, r->data + r->pos, m);
  r->pos += m;
  return (ssize_t)m;
}

static ssize_t xattr_pread(os_handle_t h, void *buf, size_t n, int64_t off) {
  PL_ASSERT_RET_TAG("pal", h && buf, "h && buf", -1);
  if (off < 0) return -1;
  rec_of(h)->pos = (size_t)off;
  return xattr_read(h, buf, n);
}

// Writes gather at the position and the whole gathered value is stored, so
// a value written in several pieces keeps all of them.
static ssize_t xattr_writ(os_handle_t h, const void *data, size_t n) {
  PL_ASSERT_RET_TAG("pal", h && data, "h && buf", -1);
  if (n == 0) return 0;
  xattr_rec_t *r = rec_of(h);
  size_t end = r->pos + n;
  if (end > r->cap) {
    size_t cap = end > r->cap * 2 ? end : r->cap * 2;
    char *p = static_cast<char *>(os_realloc(r->data, cap));
    if (p == nullptr) return -1;
    memset(p + r->cap, 0, cap - r->cap);
    r->data = p;
    r->cap = cap;
  }
  memcpy(r->data + r->pos, data, n);
  size_t size = end > r->size ? end : r->size;
  if (os_setxattr(r->path, r->name, r->data, size) != 0) return -1;
  r->pos = end;
  r->size = size;
  return (ssize_t)n;
}

static ssize_t xattr_pwrit(os_handle_t h, const void *data, size_t n, int64_t off) {
  PL_ASSERT_RET_TAG("pal", h && data, "h && buf", -1);
  if (off < 0) return -1;
  rec_of(h)->pos = (size_t)off;
  return xattr_writ(h, data, n);
}

static bool xattr_sync(os_handle_t) { return false; }
static bool xattr_truncate(os_handle_t, int64_t) { return false; }
static int64_t xattr_seek(os_handle_t, int64_t, int) { return -1; }

static int64_t xattr_offset(os_handle_t h) {
  PL_ASSERT_RET_TAG("pal", h != 0, "h", -1);
  return (int64_t)rec_of(h)->pos;
}

static int64_t xattr_size(os_handle_t h) {
  PL_ASSERT_RET_TAG("pal", h != 0, "h", -1);
  return (int64_t)rec_of(h)->size;
}

static bool xattr_ioctl(os_handle_t h, int code, void *rec, int rec_size) {
  PL_ASSERT_RET_TAG("pal", h != 0, "h", false);
  if (code == OS_FILE_IOCTL_INFO && rec && rec_size >= (int)sizeof(os_file_info_t)) {
    auto *info = static_cast<os_file_info_t *>(rec);
    memset(info, 0, sizeof *info);
    info->kind = OS_FILE_KIND_OTHER;
    info->size = rec_of(h)->size;
    info->offset = rec_of(h)->pos;
    info->sector_size = 512;
    return true;
  }
  if (code == OS_FILE_IOCTL_ERR_TYPE && rec && rec_size >= (int)sizeof(uint32_t)) {
    *static_cast<uint32_t *>(rec) = os_file_errno_class(errno);
    return true;
  }
  return false;
}

os_file_ops_t g_os_file_ops_xattr = {
    .name = "xattr", .init = nullptr,
    .wopen = nullptr, .open2 = nullptr, .open3 = xattr_open3, .exit = xattr_exit,
    .read = xattr_read, .writ = xattr_writ,
    .pread = xattr_pread, .pwrit = xattr_pwrit,
    .readv = nullptr, .writv = nullptr, .preadv = nullptr, .pwritv = nullptr,
    .sync = xattr_sync, .truncate = xattr_truncate,
    .seek = xattr_seek, .offset = xattr_offset,
    .size = xattr_size, .ioctl = xattr_ioctl,
};
