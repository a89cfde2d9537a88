// Numbered volumes and archive paths, both served by the one virtual file
// system driver that the Lua host installs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "libpal/basic/verror.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/vfile/qxfile_int.h"

static const qxfile_drv_t *g_vfs_drv;
// Volume table: a volume's number is its index; 0 marks an emptied slot.
static uintptr_t *g_vfs_mount_array;
static size_t g_vol_count, g_vol_cap;

void qxfile_vfs_set_drv(const qxfile_drv_t *drv) {
  PL_ASSERT_TAG("pal", drv != NULL, "drv != NULL");
  PL_ASSERT_TAG("pal", drv->mount != NULL, "drv->mount != NULL");
  PL_ASSERT_TAG("pal", drv->umount != NULL, "drv->umount != NULL");
  g_vfs_drv = drv;
}

// Once the virtual file system has stopped, archive paths are plain names again.
void qxfile_vfs_reset_drv() { g_vfs_drv = nullptr; }

void qxfile_vfs_free_table() {
  // The streams are closed by now. Volumes still mounted (the process ends
  // during a Lua run) are unmounted, so that nothing they hold is lost.
  qxfile_vfs_umount_all();
  os_free(g_vfs_mount_array);
  g_vfs_mount_array = nullptr;
  g_vol_count = g_vol_cap = 0;
}

// A new mount takes the first emptied slot, so volume numbers are reused
// after the volumes were unmounted.
static int vol_add(uintptr_t mnt) {
  for (size_t i = 0; i < g_vol_count; i++) {
    if (g_vfs_mount_array[i] == 0) {
      g_vfs_mount_array[i] = mnt;
      return (int)i;
    }
  }
  if (g_vol_count == g_vol_cap) {
    size_t cap = g_vol_cap ? 2 * g_vol_cap : 8;
    auto *a = static_cast<uintptr_t *>(os_realloc(g_vfs_mount_array, cap * sizeof(uintptr_t)));
    if (a == nullptr) return -1;
    g_vfs_mount_array = a;
    g_vol_cap = cap;
  }
  g_vfs_mount_array[g_vol_count] = mnt;
  return (int)g_vol_count++;
}

int qxfile_vfs_mount(const char *url, char *name) {
  PL_ASSERT_RET(url && name, -1);
  char safe[4096];
  qxfile_name_safe(url, safe, sizeof safe);
  if (g_vfs_drv == nullptr) {
    PL_LOG(LOG_LV_ERR, "pal", "mount [%s] error: %s", safe, "no virtual file system");
    return -1;
  }
  verror_t err;
  memset(&err, 0, sizeof err);
  uintptr_t mnt = g_vfs_drv->mount(url, &err);
  if (mnt == 0) {
    PL_LOG(LOG_LV_ERR, "pal", "mount [%s] error: %s", safe, verror_msg(&err));
    return -1;
  }
  int idx = vol_add(mnt);
  if (idx < 0) {
    g_vfs_drv->umount(mnt);
    return -1;
  }
  snprintf(name, 4096, "%d", idx);
  return 0;
}

int qxfile_vfs_umount(const char *name) {
  if (name == nullptr || *name < '0' || *name > '9') return -1;
  char *end;
  unsigned long n = strtoul(name, &end, 10);
  if (*end != 0 || n >= g_vol_count) return -1;
  uintptr_t mnt = g_vfs_mount_array[n];
  int rc = 0;
  if (mnt && g_vfs_drv) rc = g_vfs_drv->umount(mnt);
  memmove(g_vfs_mount_array + n, g_vfs_mount_array + n + 1, (g_vol_count - n - 1) * sizeof(uintptr_t));
  g_vol_count--;
  return rc;
}

void qxfile_vfs_umount_all() {
  for (size_t i = 0; i < g_vol_count; i++) {
    if (g_vfs_mount_array[i] && g_vfs_drv) g_vfs_drv->umount(g_vfs_mount_array[i]);
    g_vfs_mount_array[i] = 0;
  }
}

// A volume path opens on its mounted volume; a path running through a ".zip"
// or ".7z" file mounts that archive for the one stream. -1 means neither.
intptr_t qxfile_vfs_open(const char *path, uint32_t flags, const qxfile_drv_t **drv, uintptr_t *volume) {
  if (path == nullptr) return -1;
  if (qxfile_is_vol_path(path)) {
    size_t n = (size_t)(path[0] - '0');
    // An emptied slot is as absent as a number past the end.
    if (n >= g_vol_count || g_vfs_mount_array[n] == 0 || g_vfs_drv == nullptr || g_vfs_drv->open == nullptr) {
      PL_LOG(LOG_LV_ERR, "pal", "vol_idx=%d > max_vol_count=%d", (int)n, (int)g_vol_count);
      return 0;
    }
    uintptr_t h = g_vfs_drv->open(g_vfs_mount_array[n], path + 2, flags, 0);
    if (h == 0) return 0;
    *drv = g_vfs_drv;
    *volume = g_vfs_mount_array[n];
    return (intptr_t)h;
  }
  if (g_vfs_drv == nullptr || g_vfs_drv->open == nullptr) return -1;
  size_t len = strlen(path);
  if (len >= 4096) return -1;
  char copy[4096];
  memcpy(copy, path, len + 1);
  for (const char *suffix : {".zip", ".7z"}) {
    char *at = strcasestr(copy, suffix);
    if (at == nullptr) continue;
    char *sep = at + strlen(suffix);
    if (*sep != '/' && *sep != '\\') continue;
    *sep = 0;
    verror_t err;
    memset(&err, 0, sizeof err);
    uintptr_t mnt = g_vfs_drv->mount(copy, &err);
    if (mnt == 0) return 0;
    uintptr_t h = g_vfs_drv->open(mnt, sep + 1, flags, 0);
    if (h == 0) {
      g_vfs_drv->umount(mnt);
      return 0;
    }
    *drv = g_vfs_drv;
    *volume = mnt;
    return (intptr_t)h;
  }
  return -1;
}
