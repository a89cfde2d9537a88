// File object: opening by path, the choice of device, the dispatch of every
// operation through the device's table, the device-control wrappers.
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_stat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/basic/verror.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_file_int.h"

// Opens a path as a file object and forwards operations on it to the device picked for that path.
// The open functions normalise the name, get an operations table for it, let the device produce a
// handle word, and pair the two in an object through file_new. Reads, seeks and the like then call
// the table's slot with the stored handle, while the control wrappers pack their arguments into a
// record for os_file_ioctl. The object keeps the caller's spelling of the name, so a delayed
// delete normalises it again. os_file_close frees the object and must be the last call on it.
static constexpr size_t kPathMax = 4096;

// ---- paths ----

static bool starts_with_nocase(const char *s, const char *prefix) {
  // A string shorter than the prefix simply fails to match, because the comparison stops at its
  // terminator.
  return strncasecmp(s, prefix, strlen(prefix)) == 0;
}

// "\" to "/", a leading file-URL prefix (and a long-path marker behind it)
// removed, runs of "/" collapsed, a path made only of "/" becomes "/".
char *os_file_path_fix(const char *path, char *out) {
  if (path == nullptr || out == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  size_t n = strlen(path);
  // The limit counts the terminator: 4095 characters still fit the 4096-byte buffers here and in
  // the callers. The later steps can only shorten the text, so this one check covers them too.
  if (n >= kPathMax) {
    out[0] = 0;
    errno = ENAMETOOLONG;
    return nullptr;
  }
  if (strcasecmp(path, "\\\\.\\PhysicalMemory") == 0) {
    // Ten bytes are the nine characters of the name plus its terminator.
    memcpy(out, "/dev/pmem", 10);
    return out;
  }
  char tmp[kPathMax];
  // Runs up to and including index n so that the terminator is copied. Backslashes must be turned
  // before the prefix test below, which looks for forward slashes only.
  for (size_t i = 0; i <= n; i++) tmp[i] = path[i] == '\\' ? '/' : path[i];
  const char *s = tmp;
  if (starts_with_nocase(s, "file://")) {
    s += 7;
    if (strncmp(s, "/?/", 3) == 0) s += 3;
  }
  size_t o = 0;
  for (; *s; s++) {
    // Compares with the last character written, not the last one read, so a run of any length
    // leaves one slash: "/a///b" becomes "/a/b".
    if (*s == '/' && o > 0 && out[o - 1] == '/') continue;
    out[o++] = *s;
  }
  out[o] = 0;
  return out;
}

// ---- opening ----

static os_file_t *file_new(const char *path, os_file_ops_t *ops, os_handle_t h) {
  // Takes over the open handle h: on success the object owns it, and on failure it is closed here,
  // so callers must not close it themselves.
  os_file_t *f = static_cast<os_file_t *>(os_malloc0(sizeof(os_file_t)));
  char *copy = f ? os_strdup(path) : nullptr;
  if (copy == nullptr) {
    // Saved before the device's exit runs, since closing may change errno and the caller should
    // see why the allocation failed.
    int saved = errno;
    if (ops->exit) ops->exit(h);
    os_free(f);
    errno = saved ? saved : ENOMEM;
    return nullptr;
  }
  f->priv = h;
  f->ops = ops;
  f->path = copy;
  return f;
}

// An extended-attribute stream name is a double-NUL list: path, kind, name.
static os_file_t *open_stream_name(const char *list, uint32_t flags, bool *plain) {
  const char *items[3] = {};
  int count = 0;
  // Each step jumps over one item and its terminator, and the loop ends at an empty item, so the
  // name must end in two NULs. "/tmp/f", "X" and "note" give a count of 3.
  for (const char *p = list; *p; p += strlen(p) + 1) {
    // A fourth item is refused before it could be stored past the end of the array.
    if (count == 3) {
      errno = EINVAL;
      return nullptr;
    }
    items[count++] = p;
  }
  *plain = count == 1;
  // A single item is no stream name: the null result together with *plain set tells os_file_open
  // to go on with an ordinary open. In the other null cases *plain stays false and the failure is
  // final.
  if (count == 1) return nullptr;
  if (count == 0) {
    errno = EINVAL;
    return nullptr;
  }
  if (strcmp(items[1], "X") != 0) {
    errno = EOPNOTSUPP;  // the kinds "S" and "A" are known but not supported
    return nullptr;
  }
  if (count < 3) {
    errno = EINVAL;
    return nullptr;
  }
  os_file_ops_t *ops = &g_os_file_ops_xattr;
  // Goes straight to the attribute device's table, without path normalisation or a device lookup.
  os_handle_t h = ops->open3(items[0], items[1], items[2], flags);
  if (h == 0) return nullptr;
  return file_new(items[0], ops, h);
}

os_file_t *os_file_open(const char *path, uint32_t flags) {
  PL_ASSERT_RET(path, nullptr);
  if (flags & OS_FILE_XATTR) {
    bool plain = false;
    os_file_t *f = open_stream_name(path, flags, &plain);
    // Both a finished object and a real failure leave here; only a one-item name falls through to
    // the path handling below.
    if (!plain) return f;
  }
  char fixed[kPathMax];
  if (os_file_path_fix(path, fixed) == nullptr) return nullptr;
  // The device is chosen by the normalised path, so different spellings of one name reach the same
  // device.
  os_file_ops_t *ops = os_file_get_vdev(fixed);
  PL_ASSERT_RET_TAG("pal", ops->init != nullptr, "ctx->ops->init", nullptr);
  os_handle_t h = ops->init(fixed, flags);
  if (h == 0) return nullptr;
  // Stores the name as given, not the normalised copy, which lives in this function's stack
  // buffer.
  return file_new(path, ops, h);
}

os_file_t *os_file_wopen(const char *path, uint32_t access, uint32_t share, uint32_t disposition, uint32_t attrs) {
  PL_ASSERT_RET(path, nullptr);
  char fixed[kPathMax];
  if (os_file_path_fix(path, fixed) == nullptr) return nullptr;
  os_file_ops_t *ops = os_file_get_vdev(fixed);
  os_handle_t h = 0;
  // A device without its own wopen is opened through init with the access and disposition
  // translated to file-object flags; share and attrs are then dropped.
  if (ops->wopen) {
    h = ops->wopen(fixed, access, share, disposition, attrs);
  } else {
    PL_ASSERT_RET_TAG("pal", ops->init != nullptr, "ctx->ops->init", nullptr);
    h = ops->init(fixed, os_wflag2pf(access, disposition));
  }
  if (h == 0) return nullptr;
  return file_new(path, ops, h);
}

os_file_t *os_file_open2(const char *path, uint32_t portable_flags, int mode) {
  PL_ASSERT_RET(path, nullptr);
  char fixed[kPathMax];
  if (os_file_path_fix(path, fixed) == nullptr) return nullptr;
  os_file_ops_t *ops = os_file_get_vdev(fixed);
  os_handle_t h = 0;
  // The two branches need different flag dialects: open2 takes the system's open bits, init the
  // file-object flags. The init route has no parameter for mode, so the device decides the
  // permissions of a new file.
  if (ops->open2) {
    h = ops->open2(fixed, os_oflag2sysflag(portable_flags), mode);
  } else {
    PL_ASSERT_RET_TAG("pal", ops->init != nullptr, "ctx->ops->init", nullptr);
    h = ops->init(fixed, os_oflag2pf(portable_flags));
  }
  if (h == 0) return nullptr;
  return file_new(path, ops, h);
}

bool os_file_close(os_file_t *ctx) {
  PL_ASSERT_RET(ctx, false);
  PL_ASSERT_RET_TAG("pal", ctx->ops->exit != nullptr, "ctx->ops->exit", false);
  // The device is closed before the name is removed. The result reports this close alone: a failed
  // removal does not show in it, and the object is freed even when the close fails.
  bool ok = ctx->ops->exit(ctx->priv);
  if (ctx->delete_on_close && ctx->path) {
    // The stored name is still the caller's spelling, so it has to be normalised again to name the
    // file that was opened.
    char fixed[kPathMax];
    if (os_file_path_fix(ctx->path, fixed)) remove(fixed);
  }
  os_free(ctx->path);
  os_free(ctx);
  return ok;
}

// ---- dispatch ----

#define OS_FILE_CALL(slot, fail, ...)                                                     \
  do {                                                                                    \
    PL_ASSERT_RET(ctx, fail);                                                             \
    PL_ASSERT_RET_TAG("pal", ctx->ops->slot != nullptr, "ctx->ops->" #slot, fail);        \
    return ctx->ops->slot(ctx->priv, __VA_ARGS__);                                        \
  } while (0)

// The macro returns from the wrapper itself: it checks the object, then the slot, then passes the
// stored handle ahead of the listed arguments. The second macro argument is the failure value, -1
// for counts and offsets and false for yes/no results.
ssize_t os_file_read(os_file_t *ctx, void *buf, size_t len) { OS_FILE_CALL(read, -1, buf, len); }
ssize_t os_file_write(os_file_t *ctx, const void *data, size_t len) { OS_FILE_CALL(writ, -1, data, len); }
ssize_t os_file_pread(os_file_t *ctx, void *buf, size_t len, int64_t off) { OS_FILE_CALL(pread, -1, buf, len, off); }
ssize_t os_file_pwrit(os_file_t *ctx, const void *data, size_t len, int64_t off) {
  OS_FILE_CALL(pwrit, -1, data, len, off);
}
ssize_t os_file_readv(os_file_t *ctx, const struct iovec *list, int count) { OS_FILE_CALL(readv, -1, list, count); }
ssize_t os_file_writv(os_file_t *ctx, const struct iovec *list, int count) { OS_FILE_CALL(writv, -1, list, count); }
ssize_t os_file_preadv(os_file_t *ctx, const struct iovec *list, int count, int64_t off) {
  OS_FILE_CALL(preadv, -1, list, count, off);
}
ssize_t os_file_pwritv(os_file_t *ctx, const struct iovec *list, int count, int64_t off) {
  OS_FILE_CALL(pwritv, -1, list, count, off);
}
bool os_file_ftruncate(os_file_t *ctx, int64_t len) { OS_FILE_CALL(truncate, false, len); }
int64_t os_file_seek(os_file_t *ctx, int64_t off, int whence) { OS_FILE_CALL(seek, -1, off, whence); }

// Written out because the macro puts a comma after the handle, which a slot without further
// arguments could not follow. os_file_offset and os_file_size have the same shape for the same
// reason.
bool os_file_fsync(os_file_t *ctx) {
  PL_ASSERT_RET(ctx, false);
  PL_ASSERT_RET_TAG("pal", ctx->ops->sync != nullptr, "ctx->ops->sync", false);
  return ctx->ops->sync(ctx->priv);
}

int64_t os_file_offset(os_file_t *ctx) {
  PL_ASSERT_RET(ctx, -1);
  PL_ASSERT_RET_TAG("pal", ctx->ops->offset != nullptr, "ctx->ops->offset", -1);
  return ctx->ops->offset(ctx->priv);
}

int64_t os_file_size(os_file_t *ctx) {
  PL_ASSERT_RET(ctx, -1);
  PL_ASSERT_RET_TAG("pal", ctx->ops->size != nullptr, "ctx->ops->size", -1);
  return ctx->ops->size(ctx->priv);
}

bool os_file_ioctl(os_file_t *ctx, int code, void *rec, int rec_size) {
  // A null object fails quietly here, without the assertion used by the other calls, and the
  // control wrappers inherit this.
  if (ctx == nullptr) return false;
  PL_ASSERT_RET_TAG("pal", ctx->ops->ioctl != nullptr, "ctx->ops->ioctl", false);
  bool ok = ctx->ops->ioctl(ctx->priv, code, rec, rec_size);
  // The device knows only its handle, so the name-based field is filled here. It must come after
  // the device call, because the file device clears the whole record first. The cast keeps a
  // negative rec_size from comparing as a huge unsigned number.
  if (ok && code == OS_FILE_IOCTL_INFO && rec && rec_size >= (int)sizeof(os_file_info_t)) {
    auto *info = static_cast<os_file_info_t *>(rec);
    os_file_dev_name(ctx->path, info->dev_name, sizeof info->dev_name);
  }
  return ok;
}

// ---- device-control wrappers ----

bool os_file_fstat(os_file_t *ctx, os_stat_t *st) { return os_file_ioctl(ctx, OS_FILE_IOCTL_STAT, st, sizeof *st); }

bool os_file_futime(os_file_t *ctx, const os_file_times_t *times) {
  // The cast only fits the shared record parameter; the file device reads the times and does not
  // write to them.
  return os_file_ioctl(ctx, OS_FILE_IOCTL_UTIME, const_cast<os_file_times_t *>(times), sizeof *times);
}

bool os_file_lock(os_file_t *ctx, uint32_t type, uint64_t offset, uint64_t length) {
  os_file_lock_t rec = {type, offset, length};
  return os_file_ioctl(ctx, OS_FILE_IOCTL_LOCK, &rec, sizeof rec);
}

bool os_file_read_write_timeout(os_file_t *ctx, int code, int ms) {
  // Brings the value into 1000 to 600000 ms instead of failing: 999 becomes 1000 and 700000
  // becomes 600000. The messages print whole seconds, so 999 is logged as 0.
  if (ms < 1000) {
    PL_LOG(LOG_LV_WARN, "pal", "timeout=%ds fix=%ds error: too short\n", ms / 1000, 1);
    ms = 1000;
  } else if (ms > 600000) {
    PL_LOG(LOG_LV_WARN, "pal", "timeout=%ds fix=%ds error: too long\n", ms / 1000, 600);
    ms = 600000;
  }
  uint32_t v = (uint32_t)ms;
  return os_file_ioctl(ctx, code, &v, sizeof v);
}

bool os_file_set_read_timeout(os_file_t *ctx, int ms) {
  return os_file_read_write_timeout(ctx, OS_FILE_IOCTL_READ_TIMEOUT, ms);
}

bool os_file_set_write_timeout(os_file_t *ctx, int ms) {
  return os_file_read_write_timeout(ctx, OS_FILE_IOCTL_WRITE_TIMEOUT, ms);
}

bool os_file_get_sparse_ranges(os_file_t *ctx, void *list, int size) {
  return os_file_ioctl(ctx, OS_FILE_IOCTL_SPARSE, list, size);
}

bool os_file_pwrite_rec(os_file_t *ctx, const void *data, uint64_t offset, uint64_t length) {
  // Unlike os_file_pwrit, which may report a short count, the file device repeats this write until
  // the full length is stored or a write fails.
  os_file_pwrite_t rec = {data, offset, length};
  return os_file_ioctl(ctx, OS_FILE_IOCTL_PWRITE, &rec, sizeof rec);
}

bool os_file_fchmod(os_file_t *ctx, int mode) {
  // The mode travels as the pointer value itself, 0644 as 0x1a4, with a record size of 0; a device
  // must not dereference it.
  return os_file_ioctl(ctx, OS_FILE_IOCTL_FCHMOD, reinterpret_cast<void *>((uintptr_t)mode), 0);
}

bool os_file_fchown(os_file_t *ctx, uint32_t uid, uint32_t gid) {
  os_file_owner_t rec = {uid, gid};
  return os_file_ioctl(ctx, OS_FILE_IOCTL_FCHOWN, &rec, sizeof rec);
}

bool os_file_info_by_path(const char *path, os_file_info_t *info) {
  // Opens a temporary object just for the query, so the path must be readable by this process, and
  // closes it whatever the query returned.
  os_file_t *f = os_file_open(path, OS_FILE_RDONLY);
  if (f == nullptr) return false;
  bool ok = os_file_ioctl(f, OS_FILE_IOCTL_INFO, info, sizeof *info);
  os_file_close(f);
  return ok;
}

// ---- accessors ----

int os_file_get_fd(os_file_t *ctx) { return ctx ? (int)ctx->priv - 1 : -1; }
os_handle_t os_file_get_priv(os_file_t *ctx) { return ctx ? ctx->priv : 0; }
const char *os_file_get_path(os_file_t *ctx) { return ctx ? ctx->path : nullptr; }

void os_file_set_auto_del(os_file_t *ctx, int flag) {
  // Only records the wish; the removal happens in os_file_close.
  if (ctx) ctx->delete_on_close = flag;
}

void os_file_last_vperror(os_file_t *ctx, verror_t *err) {
  (void)ctx;
  // Read first, before any call can change it, and put back at the end so the caller can still
  // test errno.
  int eno = errno;
  verror_set(err, __FILE__, __LINE__, __func__, os_verr_get(eno), "%s", os_strerror(eno));
  errno = eno;
}

int os_file_err_type(int source, int code) {
  if (code == 0) return 0;
  // Source 1 selects a separate set of numbers, not errno values, so the same code can differ: 23
  // gives class 1 here but class 3 with source 0.
  if (source == 1) {
    if (code == 2 || code == 55) return 2;
    if (code == 23 || code == 1117) return 1;
    return 3;
  }
  if (code == EIO) return 1;
  if (code == ENXIO) return 2;
  return 3;
}

uint32_t os_file_errno_class(int eno) { return (uint32_t)os_file_err_type(0, eno); }
