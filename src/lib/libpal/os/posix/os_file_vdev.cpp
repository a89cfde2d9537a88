// The pseudo devices "null", "zero" and "random", the slots they share, the
// registry of device providers and the choice of device by path.
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/random.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/os/posix/os_file_int.h"

// ---- shared default slots ----

bool os_file_common_sync(os_handle_t file) {
  (void)file;
  return true;
}

bool os_file_common_truncate(os_handle_t file, int64_t len) {
  (void)file, (void)len;
  return true;
}

int64_t os_file_common_seek(os_handle_t file, int64_t off, int whence) {
  (void)file, (void)off, (void)whence;
  return 0;
}

int64_t os_file_common_offset(os_handle_t file) {
  (void)file;
  return 0;
}

int64_t os_file_common_size(os_handle_t file) {
  (void)file;
  return 0;
}

bool os_file_common_ioctl(os_handle_t file, int code, void *rec, int rec_size) {
  PL_ASSERT_RET_TAG("pal", file != 0, "file", false);
  if (code == OS_FILE_IOCTL_INFO && rec && rec_size >= (int)sizeof(os_file_info_t)) {
    auto *info = static_cast<os_file_info_t *>(rec);
    memset(info, 0, sizeof *info);
    info->kind = OS_FILE_KIND_NONE;
    info->sector_size = 512;
    return true;
  }
  if (code == OS_FILE_IOCTL_ERR_TYPE && rec && rec_size >= (int)sizeof(uint32_t)) {
    *static_cast<uint32_t *>(rec) = 0;
    return true;
  }
  return false;
}

// ---- pseudo devices ----

static os_handle_t one_init(const char *path, uint32_t flags) {
  (void)path, (void)flags;
  return 1;
}

static bool keep_exit(os_handle_t file) {
  (void)file;
  return true;
}

// Reading the null device gives end of file, so copying it succeeds empty.
static ssize_t null_read(os_handle_t file, void *buf, size_t len) {
  (void)len;
  PL_ASSERT_RET_TAG("pal", file && buf, "file && buf", -1);
  return 0;
}

static ssize_t null_pread(os_handle_t file, void *buf, size_t len, int64_t off) {
  (void)off;
  return null_read(file, buf, len);
}

static ssize_t null_writ(os_handle_t file, const void *data, size_t len) {
  PL_ASSERT_RET_TAG("pal", file && data, "file && data", -1);
  return (ssize_t)len;
}

static ssize_t null_pwrit(os_handle_t file, const void *data, size_t len, int64_t off) {
  (void)off;
  return null_writ(file, data, len);
}

static ssize_t zero_read(os_handle_t file, void *buf, size_t len) {
  PL_ASSERT_RET_TAG("pal", file && buf, "file && buf", -1);
  memset(buf, 0, len);
  return (ssize_t)len;
}

static ssize_t zero_pread(os_handle_t file, void *buf, size_t len, int64_t off) {
  (void)off;
  return zero_read(file, buf, len);
}

// Random bytes come from the kernel's generator: readers may use them as keys.
static ssize_t random_read(os_handle_t file, void *buf, size_t len) {
  PL_ASSERT_RET_TAG("pal", file && buf, "file && buf", -1);
  char *p = static_cast<char *>(buf);
  size_t done = 0;
  while (done < len) {
    ssize_t r = getrandom(p + done, len - done, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return done ? (ssize_t)done : -1;
    }
    done += (size_t)r;
  }
  return (ssize_t)done;
}

static ssize_t random_pread(os_handle_t file, void *buf, size_t len, int64_t off) {
  (void)off;
  return random_read(file, buf, len);
}

os_file_ops_t g_os_file_ops_null = {
    .name = "null", .init = one_init,
    .wopen = nullptr, .open2 = nullptr, .open3 = nullptr, .exit = keep_exit,
    .read = null_read, .writ = null_writ,
    .pread = null_pread, .pwrit = null_pwrit,
    .readv = nullptr, .writv = nullptr, .preadv = nullptr, .pwritv = nullptr,
    .sync = os_file_common_sync, .truncate = os_file_common_truncate,
    .seek = os_file_common_seek, .offset = os_file_common_offset,
    .size = os_file_common_size, .ioctl = os_file_common_ioctl,
};

os_file_ops_t g_os_file_ops_zero = {
    .name = "zero", .init = one_init,
    .wopen = nullptr, .open2 = nullptr, .open3 = nullptr, .exit = keep_exit,
    .read = zero_read, .writ = nullptr,
    .pread = zero_pread, .pwrit = nullptr,
    .readv = nullptr, .writv = nullptr, .preadv = nullptr, .pwritv = nullptr,
    .sync = nullptr, .truncate = nullptr,
    .seek = os_file_common_seek, .offset = os_file_common_offset,
    .size = os_file_common_size, .ioctl = os_file_common_ioctl,
};

os_file_ops_t g_os_file_ops_random = {
    .name = "random", .init = one_init,
    .wopen = nullptr, .open2 = nullptr, .open3 = nullptr, .exit = keep_exit,
    .read = random_read, .writ = nullptr,
    .pread = random_pread, .pwrit = nullptr,
    .readv = nullptr, .writv = nullptr, .preadv = nullptr, .pwritv = nullptr,
    .sync = nullptr, .truncate = nullptr,
    .seek = os_file_common_seek, .offset = os_file_common_offset,
    .size = os_file_common_size, .ioctl = os_file_common_ioctl,
};

// ---- providers and the choice of device ----

static const os_file_vdev_t *g_vdev_providers[4];

int os_file_reg_vdev(const os_file_vdev_t *provider) {
  PL_ASSERT_RET(provider, -1);
  for (auto &slot : g_vdev_providers) {
    if (slot == nullptr) {
      slot = provider;
      return 0;
    }
  }
  return -1;
}

os_file_ops_t *os_file_get_vdev(const char *fixed_path) {
  for (const os_file_vdev_t *p : g_vdev_providers) {
    if (p && p->probe) {
      if (os_file_ops_t *ops = p->probe(fixed_path)) return ops;
    }
  }
  if (fixed_path && (strncasecmp(fixed_path, "/dev/", 5) == 0 || strncasecmp(fixed_path, "\\dev\\", 5) == 0)) {
    static os_file_ops_t *const devices[] = {
        &g_os_file_ops_file, &g_os_file_ops_stdin, &g_os_file_ops_stdout, &g_os_file_ops_stderr,
        &g_os_file_ops_null, &g_os_file_ops_zero,  &g_os_file_ops_random,
    };
    for (os_file_ops_t *ops : devices)
      if (strcmp(fixed_path + 5, ops->name) == 0) return ops;
  }
  return &g_os_file_ops_file;
}
