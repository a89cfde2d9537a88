// The devices "stdin", "stdout", "stderr" and the three standard file objects,
// whose read and write procedures can be pointed elsewhere (memory buffers).
#include <cerrno>
#include <unistd.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/os/posix/os_fd.h"
#include "libpal/os/posix/os_file_int.h"

static ssize_t fd_read(int fd, void *buf, size_t len) {
  for (;;) {
    ssize_t r = read(fd, buf, len);
    if (r >= 0 || errno != EINTR) return r;
  }
}

static ssize_t fd_write(int fd, const void *data, size_t len) {
  for (;;) {
    ssize_t r = write(fd, data, len);
    if (r >= 0 || errno != EINTR) return r;
  }
}

static os_handle_t stdin_init(const char *, uint32_t) { return 1; }
static os_handle_t stdout_init(const char *, uint32_t) { return 2; }
static os_handle_t stderr_init(const char *, uint32_t) { return 3; }
static bool std_exit(os_handle_t) { return true; }

static ssize_t stdin_read(os_handle_t file, void *buf, size_t len) {
  PL_ASSERT_RET_TAG("pal", file && buf, "file && buf", -1);
  return fd_read(0, buf, len);
}

static ssize_t stdout_writ(os_handle_t file, const void *data, size_t len) {
  PL_ASSERT_RET_TAG("pal", file && data, "file && data", -1);
  return fd_write(1, data, len);
}

static ssize_t stderr_writ(os_handle_t file, const void *data, size_t len) {
  PL_ASSERT_RET_TAG("pal", file && data, "file && data", -1);
  return fd_write(2, data, len);
}

// The positional forms go through the table's current procedure and ignore the offset.
static ssize_t stdin_pread(os_handle_t file, void *buf, size_t len, int64_t) {
  return g_os_file_ops_stdin.read(file, buf, len);
}

static ssize_t stdout_pwrit(os_handle_t file, const void *data, size_t len, int64_t) {
  return g_os_file_ops_stdout.writ(file, data, len);
}

static ssize_t stderr_pwrit(os_handle_t file, const void *data, size_t len, int64_t) {
  return g_os_file_ops_stderr.writ(file, data, len);
}

static bool stdout_sync(os_handle_t) { return fsync(1) == 0; }
static bool stderr_sync(os_handle_t) { return fsync(2) == 0; }

os_file_ops_t g_os_file_ops_stdin = {
    .name = "stdin", .init = stdin_init,
    .wopen = nullptr, .open2 = nullptr, .open3 = nullptr, .exit = std_exit,
    .read = stdin_read, .writ = nullptr,
    .pread = stdin_pread, .pwrit = nullptr,
    .readv = nullptr, .writv = nullptr, .preadv = nullptr, .pwritv = nullptr,
    .sync = os_file_common_sync, .truncate = os_file_common_truncate,
    .seek = os_file_common_seek, .offset = os_file_common_offset,
    .size = os_file_common_size, .ioctl = os_file_common_ioctl,
};

os_file_ops_t g_os_file_ops_stdout = {
    .name = "stdout", .init = stdout_init,
    .wopen = nullptr, .open2 = nullptr, .open3 = nullptr, .exit = std_exit,
    .read = nullptr, .writ = stdout_writ,
    .pread = nullptr, .pwrit = stdout_pwrit,
    .readv = nullptr, .writv = nullptr, .preadv = nullptr, .pwritv = nullptr,
    .sync = stdout_sync, .truncate = os_file_common_truncate,
    .seek = os_file_common_seek, .offset = os_file_common_offset,
    .size = os_file_common_size, .ioctl = os_file_common_ioctl,
};

os_file_ops_t g_os_file_ops_stderr = {
    .name = "stderr", .init = stderr_init,
    .wopen = nullptr, .open2 = nullptr, .open3 = nullptr, .exit = std_exit,
    .read = nullptr, .writ = stderr_writ,
    .pread = nullptr, .pwrit = stderr_pwrit,
    .readv = nullptr, .writv = nullptr, .preadv = nullptr, .pwritv = nullptr,
    .sync = stderr_sync, .truncate = os_file_common_truncate,
    .seek = os_file_common_seek, .offset = os_file_common_offset,
    .size = os_file_common_size, .ioctl = os_file_common_ioctl,
};

// ---- the standard file objects ----

static os_file_t *g_std_file[3];
static os_handle_t g_std_handle[3];

int os_file_std_init() {
  os_fd_table_init();
  static const struct {
    const char *path;
    uint32_t flags;
  } kStd[3] = {{"/dev/stdin", OS_FILE_RDONLY}, {"/dev/stdout", OS_FILE_WRONLY}, {"/dev/stderr", OS_FILE_WRONLY}};
  int rc = 0;
  for (int i = 0; i < 3; i++) {
    if (g_std_file[i]) continue;
    g_std_file[i] = os_file_open(kStd[i].path, kStd[i].flags);
    if (g_std_file[i] == nullptr) {
      rc = -1;
      continue;
    }
    g_std_handle[i] = g_std_file[i]->priv;
  }
  return rc;
}

void os_file_std_exit() {
  os_fd_table_exit();
  for (auto &f : g_std_file) {
    if (f) os_file_close(f);
    f = nullptr;
  }
}

os_file_t *os_file_get_std(int which) { return which >= 0 && which < 3 ? g_std_file[which] : nullptr; }

bool os_file_set_std_fd_proc(os_file_t *ctx, os_handle_t h, os_file_std_read_fn rd, os_file_std_write_fn wr) {
  PL_ASSERT_RET(ctx, false);
  if (ctx->ops != &g_os_file_ops_stdin && ctx->ops != &g_os_file_ops_stdout && ctx->ops != &g_os_file_ops_stderr) {
    PL_LOG(LOG_LV_ERR, "pal", "error: only support stdin|stdout|stderr");
    return false;
  }
  ctx->priv = h;
  if (rd) ctx->ops->read = rd;
  if (wr) ctx->ops->writ = wr;
  return true;
}

void os_file_reset_std_fd_proc() {
  for (int i = 0; i < 3; i++)
    if (g_std_file[i]) g_std_file[i]->priv = g_std_handle[i];
  g_os_file_ops_stdin.read = stdin_read;
  g_os_file_ops_stdout.writ = stdout_writ;
  g_os_file_ops_stderr.writ = stderr_writ;
}

int os_file_sys_fd(os_file_t *ctx) {
  if (ctx == nullptr) return -1;
  if (ctx->ops == &g_os_file_ops_file) return (int)ctx->priv - 1;
  for (int i = 0; i < 3; i++) {
    if (ctx != g_std_file[i] || ctx->priv != g_std_handle[i]) continue;
    bool direct = i == 0 ? ctx->ops->read == stdin_read : i == 1 ? ctx->ops->writ == stdout_writ
                                                                 : ctx->ops->writ == stderr_writ;
    return direct ? i : -1;
  }
  return -1;
}
