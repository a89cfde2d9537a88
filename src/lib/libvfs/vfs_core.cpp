// The core's registry, start and stop, mounts and unmounts, the error record
// of a mount, the mount directory and the listing of open handles.
#include <cstdio>
#include <cstring>
#include <string>

#include "libpal/memory/os_malloc.h"
#include "libpal/network/url.h"
#include "libpal/string/str_size.h"
#include "libpal/tframe/cache_pwrite.h"
#include "libpal/vfile/qxfile.h"
#include "liblog/log2.h"
#include "libvfs/vfs_int.h"

namespace {

// Capacity of the registry and of the test list alike: reg_add ignores a driver beyond it, and
// vfs_set_test_drivers cuts its count to it.
constexpr int kMaxDrivers = 8;

// Entries 0 to count - 1 are valid, in order of registration. The started flag makes a repeated
// start or stop return 0 without doing anything.
struct registry_t {
  const vfs_drv_t *drv[kMaxDrivers];
  int count;
  int started;
};
registry_t g_reg;

// Drivers a test put in place of the built-in pair; count -1: none.
const vfs_drv_t *g_test_drv[kMaxDrivers];
// Zero is not the same as -1: with 0 the core starts with an empty registry and every mount ends
// at find_drv.
int g_test_count = -1;

void reg_add(const vfs_drv_t *d) {
  if (g_reg.count < kMaxDrivers) g_reg.drv[g_reg.count++] = d;
}

// The last registered driver is asked first: the file driver, which accepts
// every URL, comes last.
const vfs_drv_t *find_drv(const char *url) {
  // A probe answers 0 for a URL it accepts. A driver without a probe is skipped and so can never
  // be chosen.
  for (int i = g_reg.count - 1; i >= 0; i--)
    if (g_reg.drv[i]->probe && g_reg.drv[i]->probe(url) == 0) return g_reg.drv[i];
  return nullptr;
}

// Releases what the core itself holds for a mount. The listed handles and drv_mnt are not touched,
// so the caller has to end those first.
void free_mount(vfs_mount_t *m) {
  mem_array_exit(&m->files);
  mem_array_exit(&m->dirs);
  mutex_free(m->mutex);
  m->magic = 0;
  os_free(m->mnt_dir);
  os_free(m);
}

}  // namespace

// The pointers are copied but not the records behind them, so the records must stay alive while
// the core uses them. The list is read at the next libvfs_init; a list of ten is cut to its first
// eight.
void vfs_set_test_drivers(const vfs_drv_t *const *drivers, int count) {
  if (drivers == nullptr || count < 0) {
    g_test_count = -1;
    return;
  }
  g_test_count = count < kMaxDrivers ? count : kMaxDrivers;
  for (int i = 0; i < g_test_count; i++) g_test_drv[i] = drivers[i];
}

int libvfs_started() { return g_reg.started; }

int libvfs_init() {
  if (g_reg.started) return 0;
  PL_LOG(LOG_LV_VERB, VFS_TAG, "==>");
  // Set before the drivers' init calls, so a driver that gets back into libvfs_init returns at
  // once instead of registering everything again.
  g_reg.started = 1;
  g_reg.count = 0;
  if (g_test_count >= 0) {
    for (int i = 0; i < g_test_count; i++) reg_add(g_test_drv[i]);
  } else {
    // Slot 0 is asked last by find_drv. In the opposite order the file driver would take every URL
    // and the second driver would never be reached.
    reg_add(vfs_drv_file());
    reg_add(vfs_drv_physfs());
  }
  // A failed init is only logged: the driver stays registered, can still be chosen for a mount,
  // and the start returns 0.
  for (int i = 0; i < g_reg.count; i++)
    if (g_reg.drv[i]->init && g_reg.drv[i]->init() != 0)
      PL_LOG(LOG_LV_CRIT, VFS_TAG, "drv [%s] init failed\n", g_reg.drv[i]->name);
  return 0;
}

int libvfs_exit() {
  if (!g_reg.started) return 0;
  g_reg.started = 0;
  // Must come before the drivers' exit calls, since unmounting a volume can lead through
  // vfs_umount into a driver that has to be still running.
  qxfile_vfs_umount_all();
  // Archive paths are plain names again until the next start.
  qxfile_vfs_reset_drv();
  for (int i = 0; i < g_reg.count; i++)
    if (g_reg.drv[i]->exit) g_reg.drv[i]->exit();
  g_reg.count = 0;
  return 0;
}

// Starts the core when needed, picks a driver by URL and builds the mount record around the
// driver's own mount. Every failure returns null, but err is filled only when the driver gave no
// mount; for a null URL, no memory or no matching driver it stays as the caller left it.
vfs_mount_t *vfs_mount2(const char *url, int flags, verror_t *err) {
  if (url == nullptr) return nullptr;
  libvfs_init();
  char turl[URL_STORE_SIZE], rsize[256], wsize[256], safe[URL_STORE_SIZE];
  snprintf(turl, sizeof turl, "%s", url);
  // Both sizes fall back to "2m" when the URL does not name them. A size that converts to 0 turns
  // that cache off, as prepare_caches tests for it.
  url_get_query(turl, "rcache_size", "2m", rsize, sizeof rsize);
  url_get_query(turl, "wcache_size", "2m", wsize, sizeof wsize);
  url_safe_fmt(turl, safe);
  PL_LOG(LOG_LV_VERB, VFS_TAG, "url=[%s] turl=[%s]\n", safe, safe);
  auto *m = static_cast<vfs_mount_t *>(os_malloc0(sizeof(vfs_mount_t)));
  if (m == nullptr) return nullptr;
  m->magic = VFS_MAGIC;
  m->kind = VFS_KIND_MOUNT;
  const vfs_drv_t *d = find_drv(turl);
  if (d == nullptr) {
    PL_LOG(LOG_LV_ERR, VFS_TAG, "find_drv failed");
    os_free(m);
    return nullptr;
  }
  PL_LOG(LOG_LV_VERB, VFS_TAG, "drv=%s", d->name);
  m->drv = d;
  // The driver writes its error straight into the new record, which is why the error is copied out
  // below before the record is freed.
  m->drv_mnt = d->mount ? d->mount(turl, flags, &m->err, m) : nullptr;
  if (d->mount == nullptr) vfs_not_supported(m);
  if (m->drv_mnt == nullptr) {
    if (err) verror_copy(err, &m->err);
    os_free(m);
    return nullptr;
  }
  m->mutex = mutex_malloc();
  if (m->mutex == nullptr || mem_array_init(&m->files) != 0 || mem_array_init(&m->dirs) != 0) {
    // The driver's mount has succeeded by now, so it has to be undone before the record is
    // dropped.
    if (d->umount) d->umount(m->drv_mnt);
    free_mount(m);
    return nullptr;
  }
  m->rcache_size = str_size_atoi(rsize);
  m->wcache_size = str_size_atoi(wsize);
  return m;
}

vfs_mount_t *vfs_mount(const char *url, verror_t *err) { return vfs_mount2(url, 0, err); }

// Handles still open are closed through the driver; a write buffer is
// flushed first, while the driver's handle is still alive.
int vfs_umount(vfs_mount_t *m) {
  if (!vfs_is_mount(m)) return -1;
  const vfs_drv_t *d = m->drv;
  // The handles are freed while the lists stay as they are, because vfs_close would take entries
  // out of the list being walked. The result of the flush is ignored here.
  for (uint32_t i = 0; i < m->files.count; i++) {
    auto *f = static_cast<vfs_handle_t *>(m->files.data[i]);
    vfs_flush_cache(f);
    if (d->close) d->close(f->drv_h);
    vfs_handle_free(f);
  }
  for (uint32_t i = 0; i < m->dirs.count; i++) {
    auto *h = static_cast<vfs_handle_t *>(m->dirs.data[i]);
    if (d->closedir) d->closedir(h->drv_h);
    vfs_handle_free(h);
  }
  // The driver's mount ends only after its handles are closed. The record is freed whatever this
  // returns, so m is unusable even after an error.
  int rc = d->umount ? d->umount(m->drv_mnt) : 0;
  free_mount(m);
  return rc;
}

int vfs_not_supported(vfs_mount_t *m) {
  VERROR_SET(&m->err, VERR_NOT_SUPPORTED, "%s", "");
  return -1;
}

int vfs_statfs(vfs_mount_t *m, os_vol_info_t *out) {
  if (!vfs_is_mount(m)) return -1;
  return m->drv->statfs ? m->drv->statfs(m->drv_mnt, out) : vfs_not_supported(m);
}

int vfs_query(vfs_mount_t *m, int *out) {
  if (!vfs_is_mount(m)) return -1;
  return m->drv->query ? m->drv->query(m->drv_mnt, out) : vfs_not_supported(m);
}

// Takes a mount, file or directory handle. This works because magic and kind are the first two
// fields of both records, in the same order; keep them so when adding fields.
vfs_mount_t *vfs_handle_mount(const void *handle) {
  auto *m = static_cast<const vfs_mount_t *>(handle);
  if (m == nullptr || m->magic != VFS_MAGIC) return nullptr;
  if (m->kind == VFS_KIND_MOUNT) return const_cast<vfs_mount_t *>(m);
  auto *h = static_cast<const vfs_handle_t *>(handle);
  if ((h->kind == VFS_KIND_FILE || h->kind == VFS_KIND_DIR) && vfs_is_mount(h->mnt)) return h->mnt;
  return nullptr;
}

// The error record belongs to the mount, so a file handle reports the last error recorded on its
// whole mount, perhaps one caused by another handle.
int vfs_get_verrno(const void *handle) {
  vfs_mount_t *m = vfs_handle_mount(handle);
  return m ? m->err.code : -1;
}

int vfs_get_errno(const void *handle) {
  vfs_mount_t *m = vfs_handle_mount(handle);
  return m ? verr_2_posix(m->err.code) : -1;
}

const char *vfs_strerror(const void *handle) {
  vfs_mount_t *m = vfs_handle_mount(handle);
  return m ? verror_msg(&m->err) : "invalid handle error";
}

int vfs_get_error(const void *handle, verror_t *out) {
  vfs_mount_t *m = vfs_handle_mount(handle);
  if (m == nullptr || out == nullptr) return -1;
  verror_copy(out, &m->err);
  return 0;
}

int vfs_set_mnt_dir(vfs_mount_t *m, const char *dir) {
  if (!vfs_is_mount(m) || dir == nullptr) return -1;
  size_t n = strlen(dir);
  auto *copy = static_cast<char *>(os_malloc(n + 1));
  if (copy == nullptr) return -1;
  memcpy(copy, dir, n + 1);
  // The old text is freed only after the copy is made, so a failed allocation leaves it in place
  // and dir may even point to it.
  os_free(m->mnt_dir);
  m->mnt_dir = copy;
  m->mnt_dir_len = n;
  return 0;
}

// The caller owns the returned text, which comes from os_malloc. A mount with nothing open gives
// an empty string; null means a bad mount or no memory. Only the low 32 bits of a handle are
// printed: 0x7f0012345678 appears as 12345678.
char *vfs_dump_handles(vfs_mount_t *m) {
  if (!vfs_is_mount(m)) return nullptr;
  std::string out;
  char line[4200];
  mutex_lock(m->mutex);
  for (uint32_t i = 0; i < m->files.count; i++) {
    auto *h = static_cast<vfs_handle_t *>(m->files.data[i]);
    snprintf(line, sizeof line, "file_name=%s h=%x\n", h->path, (unsigned)(uintptr_t)h);
    out += line;
  }
  for (uint32_t i = 0; i < m->dirs.count; i++) {
    auto *h = static_cast<vfs_handle_t *>(m->dirs.data[i]);
    snprintf(line, sizeof line, "dir_name=%s h=%x\n", h->path, (unsigned)(uintptr_t)h);
    out += line;
  }
  mutex_unlock(m->mutex);
  auto *text = static_cast<char *>(os_malloc(out.size() + 1));
  if (text) memcpy(text, out.c_str(), out.size() + 1);
  return text;
}
