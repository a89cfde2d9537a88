// Files of a mount: opening in its three forms, closing, plain and
// positional I/O through the read window and the write buffer, and the
// calls that flush the write buffer before they reach the driver.
#include <cerrno>
#include <cstring>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_stat.h"
#include "libpal/tframe/cache_pwrite.h"
#include "libvfs/vfs_int.h"

namespace {

// A new handle of the given kind, or null (bad mount, no memory).
vfs_handle_t *handle_new(vfs_mount_t *m, int kind, uint32_t flags) {
  // The openers read m->drv only after this check has passed, so it must stay ahead of any use of
  // the mount.
  if (!vfs_is_mount(m)) return nullptr;
  // The zeroed record matters: both cache pointers start null and cache_ready starts at 0, which
  // makes the first positional call set them up.
  auto *h = static_cast<vfs_handle_t *>(os_malloc0(sizeof(vfs_handle_t)));
  if (h == nullptr) return nullptr;
  h->magic = VFS_MAGIC;
  h->kind = kind;
  h->mnt = m;
  h->flags = flags;
  return h;
}

// Completes an open: the driver's handle kept (or the new handle dropped),
// the path copied, the handle listed on its mount. A failed open leaves
// errno as the driver's error says, so callers can report it.
vfs_handle_t *handle_finish(vfs_handle_t *h, void *drv_h, const char *path) {
  if (h == nullptr) return nullptr;
  vfs_mount_t *m = h->mnt;
  if (drv_h == nullptr) {
    // With no code, or only the general one, errno keeps the value it had.
    if (m->err.code != 0 && m->err.code != VERR_GENERAL_FAILURE) errno = verr_2_posix(m->err.code);
    // A plain free is enough, as the handle has no path or caches yet and is on no list.
    os_free(h);
    return nullptr;
  }
  h->drv_h = drv_h;
  size_t n = strlen(path);
  h->path = static_cast<char *>(os_malloc(n + 1));
  if (h->path) memcpy(h->path, path, n + 1);
  // The lists change under the mutex because vfs_dump_handles walks them under it.
  mutex_lock(m->mutex);
  int rc = mem_array_push(h->kind == VFS_KIND_FILE ? &m->files : &m->dirs, h);
  mutex_unlock(m->mutex);
  // A failed path copy is looked at only after the push, so both failures share one way out. The
  // removal below is needed when the push worked and the copy did not.
  if (h->path == nullptr || rc < 0) {
    if (h->kind == VFS_KIND_FILE && m->drv->close) m->drv->close(drv_h);
    if (h->kind == VFS_KIND_DIR && m->drv->closedir) m->drv->closedir(drv_h);
    mutex_lock(m->mutex);
    mem_array_remove(h->kind == VFS_KIND_FILE ? &m->files : &m->dirs, h);
    mutex_unlock(m->mutex);
    vfs_handle_free(h);
    return nullptr;
  }
  return h;
}

// The context is the file handle set in prepare_caches. The call goes to the driver directly,
// since vfs_pread would lead back into the window. The slot needs no test here: a window is made
// only when it is filled.
ssize_t cache_read_fn(void *ctx, void *buf, size_t len, int64_t off) {
  auto *f = static_cast<vfs_handle_t *>(ctx);
  return f->mnt->drv->read(f->drv_h, buf, len, off);
}

// The counterpart for the write buffer; going through vfs_pwrite would put the data back into the
// buffer being flushed.
ssize_t cache_write_fn(void *ctx, const void *data, size_t len, int64_t off) {
  auto *f = static_cast<vfs_handle_t *>(ctx);
  return f->mnt->drv->write(f->drv_h, data, len, off);
}

// Strips create, append and truncate, so a write-only file opened with create still compares equal
// to OS_FILE_WRONLY.
uint32_t access_of(uint32_t flags) { return flags & (OS_FILE_RDONLY | OS_FILE_WRONLY | OS_FILE_RDWR); }

// At the first positional call: a read window for a read-only file, a write
// buffer for a write-only one, neither for read-write. A file whose size
// cannot be had (an archive member) gets a window of unknown size.
int prepare_caches(vfs_handle_t *f) {
  if (f->cache_ready) return 0;
  // Set before the work, so setup is tried once. If a cache cannot be made, this call fails, and
  // later ones find a null cache and go straight to the driver.
  f->cache_ready = 1;
  vfs_mount_t *m = f->mnt;
  if (access_of(f->flags) == OS_FILE_RDONLY && m->rcache_size != 0 && m->drv->read) {
    int64_t size = vfs_get_fsize(f);
    // A failed size query (-1) and an empty file both pass 0 as the size.
    cache_pread_param_t p = {(size_t)m->rcache_size, size > 0 ? (uint64_t)size : 0, f, cache_read_fn};
    f->rcache = cache_pread_init(&p);
    if (f->rcache == nullptr) return -1;
  } else if (access_of(f->flags) == OS_FILE_WRONLY && m->wcache_size != 0 && m->drv->write) {
    cache_pwrite_param_t p = {(size_t)m->wcache_size, f, cache_write_fn};
    f->wcache = cache_pwrite_init(&p);
    if (f->wcache == nullptr) return -1;
  }
  return 0;
}

}  // namespace

void vfs_handle_free(vfs_handle_t *h) {
  h->magic = 0;
  os_free(h->path);
  if (h->rcache) cache_pread_close(h->rcache);
  // Flushed already; whatever a failed flush left is dropped with the handle.
  if (h->wcache) {
    // The driver's handle is already closed at this point, so no pending bytes may be left for the
    // buffer's close.
    h->wcache->used = 0;
    cache_pwrite_close(h->wcache);
  }
  os_free(h);
}

int vfs_flush_cache(vfs_handle_t *f) {
  if (f->wcache == nullptr) return 0;
  ssize_t n = cache_pwrite_fflush(f->wcache);
  // A partial flush is a failure too: bytes left in the buffer give -1 even when n is not
  // negative.
  if (n < 0 || f->wcache->used != 0) return -1;
  if (n > 0 && f->rcache) cache_pread_fflush(f->rcache);
  return 0;
}

// The handle is made before the driver's open because the driver receives it. handle_finish then
// either completes it or frees it. A null path returns null without touching the error record.
vfs_handle_t *vfs_open(vfs_mount_t *m, const char *path, uint32_t flags) {
  vfs_handle_t *h = path ? handle_new(m, VFS_KIND_FILE, flags) : nullptr;
  if (h == nullptr) return nullptr;
  if (m->drv->open == nullptr) {
    // Recorded before handle_finish, which turns the code into errno.
    vfs_not_supported(m);
    return handle_finish(h, nullptr, path);
  }
  return handle_finish(h, m->drv->open(m->drv_mnt, path, flags, h), path);
}

vfs_handle_t *vfs_wopen(vfs_mount_t *m, const char *path, uint32_t access, uint32_t share, void *security,
                        uint32_t disposition, uint32_t attrs, void *tmpl) {
  // The translated flags are kept only in the handle, where access_of later picks the cache from
  // them; the driver gets the original arguments.
  vfs_handle_t *h = path ? handle_new(m, VFS_KIND_FILE, os_wflag2pf(access, disposition)) : nullptr;
  if (h == nullptr) return nullptr;
  if (m->drv->wopen == nullptr) {
    vfs_not_supported(m);
    return handle_finish(h, nullptr, path);
  }
  return handle_finish(h, m->drv->wopen(m->drv_mnt, path, access, share, security, disposition, attrs, tmpl), path);
}

vfs_handle_t *vfs_open2(vfs_mount_t *m, const char *path, uint32_t open_flags, int mode) {
  vfs_handle_t *h = path ? handle_new(m, VFS_KIND_FILE, os_oflag2pf(open_flags)) : nullptr;
  if (h == nullptr) return nullptr;
  if (m->drv->open2 == nullptr) {
    vfs_not_supported(m);
    return handle_finish(h, nullptr, path);
  }
  return handle_finish(h, m->drv->open2(m->drv_mnt, path, open_flags, mode), path);
}

// The directory kind makes handle_finish use the dirs list, and closedir when it has to undo the
// open. The pattern goes to the driver unchanged and is null when called from vfs_opendir.
vfs_handle_t *vfs_opendir2(vfs_mount_t *m, const char *path, const char *glob) {
  vfs_handle_t *h = path ? handle_new(m, VFS_KIND_DIR, OS_FILE_RDONLY) : nullptr;
  if (h == nullptr) return nullptr;
  if (m->drv->opendir == nullptr) {
    vfs_not_supported(m);
    return handle_finish(h, nullptr, path);
  }
  return handle_finish(h, m->drv->opendir(m->drv_mnt, path, glob, h), path);
}

vfs_handle_t *vfs_opendir(vfs_mount_t *m, const char *path) { return vfs_opendir2(m, path, nullptr); }

// Closing a file or a directory: the driver's close, then the handle leaves
// its list and is freed. The driver's result is returned.
static int close_handle(vfs_handle_t *h) {
  vfs_mount_t *m = h->mnt;
  int rc;
  if (h->kind == VFS_KIND_FILE)
    rc = m->drv->close ? m->drv->close(h->drv_h) : 0;
  else
    rc = m->drv->closedir ? m->drv->closedir(h->drv_h) : 0;
  mutex_lock(m->mutex);
  mem_array_remove(h->kind == VFS_KIND_FILE ? &m->files : &m->dirs, h);
  mutex_unlock(m->mutex);
  // The handle is freed even when the driver's close reported an error, so a caller must not use
  // it again after that result.
  vfs_handle_free(h);
  return rc;
}

int vfs_close(vfs_handle_t *f) {
  if (!vfs_is_file(f)) return -1;
  // After a failed flush the handle stays open and listed, so the close can be repeated; otherwise
  // vfs_umount ends it.
  if (vfs_flush_cache(f) != 0) return -1;
  return close_handle(f);
}

int vfs_closedir(vfs_handle_t *d) {
  if (!vfs_is_dir(d)) return -1;
  return close_handle(d);
}

// Plain reads and writes go past both caches; the offset -1 makes the driver use its own current
// position.
ssize_t vfs_read(vfs_handle_t *f, void *buf, size_t len) {
  if (!vfs_is_file(f)) return -1;
  return f->mnt->drv->read ? f->mnt->drv->read(f->drv_h, buf, len, -1) : vfs_not_supported(f->mnt);
}

ssize_t vfs_write(vfs_handle_t *f, const void *buf, size_t len) {
  if (!vfs_is_file(f)) return -1;
  return f->mnt->drv->write ? f->mnt->drv->write(f->drv_h, buf, len, -1) : vfs_not_supported(f->mnt);
}

ssize_t vfs_pread(vfs_handle_t *f, void *buf, size_t len, int64_t off) {
  if (!vfs_is_file(f)) return -1;
  if (f->mnt->drv->read == nullptr) return vfs_not_supported(f->mnt);
  // Pending writes go out before the read, so the driver's data is up to date when it is asked.
  if (prepare_caches(f) != 0 || vfs_flush_cache(f) != 0) return -1;
  // An offset of -1 means the current position, which the window cannot serve, so that case goes
  // to the driver.
  if (f->rcache && off != -1) return cache_pread(f->rcache, buf, len, off);
  return f->mnt->drv->read(f->drv_h, buf, len, off);
}

ssize_t vfs_pwrite(vfs_handle_t *f, const void *buf, size_t len, int64_t off) {
  if (!vfs_is_file(f)) return -1;
  if (f->mnt->drv->write == nullptr) return vfs_not_supported(f->mnt);
  if (prepare_caches(f) != 0) return -1;
  // With a buffer in use, a driver error may show only at a later call that flushes, such as
  // vfs_fsync or vfs_close, so their results matter.
  if (f->wcache && off != -1) return cache_pwrite(f->wcache, buf, len, off);
  return f->mnt->drv->write(f->drv_h, buf, len, off);
}

// The calls below flush the write buffer first; a failed flush fails them.
#define VFS_FILE_CALL(slot, ...)                                  \
  do {                                                            \
    if (!vfs_is_file(f)) return -1;                               \
    if (f->mnt->drv->slot == nullptr) return vfs_not_supported(f->mnt); \
    if (vfs_flush_cache(f) != 0) return -1;                       \
    return f->mnt->drv->slot(f->drv_h, ##__VA_ARGS__);            \
  } while (0)

// The macro is the whole body and returns on every path. It refers to the handle as f, so a
// function using it must name its parameter that way.
int64_t vfs_lseek(vfs_handle_t *f, int64_t off, int whence) { VFS_FILE_CALL(lseek, off, whence); }
int vfs_fsync(vfs_handle_t *f) { VFS_FILE_CALL(fsync); }
int vfs_ftruncate(vfs_handle_t *f, int64_t len) { VFS_FILE_CALL(ftruncate, len); }
// Because of the flush, the size reported includes bytes that were still in the write buffer.
int vfs_fstat(vfs_handle_t *f, os_stat_t *out) { VFS_FILE_CALL(fstat, out); }

int64_t vfs_get_fsize(vfs_handle_t *f) {
  os_stat_t st;
  if (vfs_fstat(f, &st) != 0) return -1;
  return (int64_t)st.size;
}

// Expects three entries: access, modification and change. Null sets all three to the present time,
// while an entry with sec 0 keeps the file's own value: seconds of 0, 100, 100 leave the access
// time and set the other two to 100.
int vfs_futime(vfs_handle_t *f, const os_timespec_t *times) {
  if (!vfs_is_file(f)) return -1;
  if (f->mnt->drv->futime == nullptr) return vfs_not_supported(f->mnt);
  os_timespec_t t[3];
  if (times == nullptr) {
    os_time_get(&t[0]);
    t[1] = t[2] = t[0];
  } else {
    memcpy(t, times, sizeof t);
  }
  // The extra stat is made only when some entry has to be kept.
  if (t[0].sec == 0 || t[1].sec == 0 || t[2].sec == 0) {
    os_stat_t st;
    if (vfs_fstat(f, &st) != 0) return -1;
    if (t[0].sec == 0) t[0] = st.atime;
    if (t[1].sec == 0) t[1] = st.mtime;
    if (t[2].sec == 0) t[2] = st.ctime;
  }
  return f->mnt->drv->futime(f->drv_h, t);
}

int vfs_flock2(vfs_handle_t *f, int op, int64_t off, int64_t len) {
  if (!vfs_is_file(f)) return -1;
  return f->mnt->drv->flock ? f->mnt->drv->flock(f->drv_h, op, off, len) : vfs_not_supported(f->mnt);
}
int vfs_flock(vfs_handle_t *f, int op) { return vfs_flock2(f, op, 0, -1); }
int vfs_funlock(vfs_handle_t *f, int64_t off, int64_t len) { return vfs_flock2(f, 3, off, len); }

// The four setters below pass through here with a record on their own stack, so the driver has to
// finish with arg before it returns.
int vfs_fioctl(vfs_handle_t *f, int cmd, void *arg, int size) {
  if (!vfs_is_file(f)) return -1;
  return f->mnt->drv->ioctl ? f->mnt->drv->ioctl(f->drv_h, cmd, arg, size) : vfs_not_supported(f->mnt);
}

int vfs_fsetopt(vfs_handle_t *f, int a, int b) {
  vfs_arg_fsetopt_t r = {a, b};
  return vfs_fioctl(f, VFS_CMD_FSETOPT, &r, sizeof r);
}

int vfs_fchmod(vfs_handle_t *f, int mode) {
  vfs_arg_fchmod_t r = {0, mode};
  return vfs_fioctl(f, VFS_CMD_FCHMOD, &r, sizeof r);
}

int vfs_fchown(vfs_handle_t *f, uint32_t uid, uint32_t gid) {
  vfs_arg_fchown_t r = {0, uid, gid};
  return vfs_fioctl(f, VFS_CMD_FCHOWN, &r, sizeof r);
}

int vfs_fset_auto_del(vfs_handle_t *f, int flag) {
  // Only the low byte is passed on: 1 stays 1, but 256 becomes 0.
  uint8_t b = (uint8_t)flag;
  return vfs_fioctl(f, VFS_CMD_FAUTO_DEL, &b, 1);
}
