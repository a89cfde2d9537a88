// Stream drivers over the OS: the file object (driver 0), anonymous temporary
// files in TMPDIR (driver 2) and plain descriptors (driver 4).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "libpal/os/posix/os_file.h"
#include "libpal/vfile/qxfile_int.h"

// ---- driver 0: the file object ----

static uintptr_t file_open(uintptr_t, const char *path, uint32_t flags, uintptr_t) {
  // The object's address serves as the handle, so a null result becomes 0, the value no open
  // stream may have.
  return reinterpret_cast<uintptr_t>(os_file_open(path, flags));
}

static os_file_t *file_of(uintptr_t h) { return reinterpret_cast<os_file_t *>(h); }
static int file_close(uintptr_t h) { return os_file_close(file_of(h)) ? 0 : -1; }
static int64_t file_seek(uintptr_t h, int64_t off, int whence) { return os_file_seek(file_of(h), off, whence); }
static ssize_t file_read(uintptr_t h, void *buf, size_t n, uintptr_t) { return os_file_read(file_of(h), buf, n); }
static ssize_t file_write(uintptr_t h, const void *d, size_t n, uintptr_t) { return os_file_write(file_of(h), d, n); }
static int file_flush(uintptr_t h) { return os_file_fsync(file_of(h)) ? 0 : -1; }

static constexpr qxfile_drv_t kDrvFile = {
    .mount = nullptr, .umount = nullptr,
    .open = file_open, .close = file_close,
    .seek = file_seek, .read = file_read, .write = file_write, .flush = file_flush,
    .ctx = 0,
};
// A writable copy, so operations can be swapped while the address handed out by qxfile_drv_file
// stays the same; kDrvFile keeps the defaults for going back.
static qxfile_drv_t g_drv_file = kDrvFile;

const qxfile_drv_t *qxfile_drv_file() { return &g_drv_file; }

void qxfile_drv_file_set_ops(const qxfile_drv_t *rec) {
  // Null restores the built-in operations. mount and umount are not taken over, so they stay null.
  // Holders of the record's address get the new operations on their next call, so a handle made by
  // the old open would then reach the new close.
  const qxfile_drv_t &src = rec ? *rec : kDrvFile;
  g_drv_file.open = src.open;
  g_drv_file.close = src.close;
  g_drv_file.seek = src.seek;
  g_drv_file.read = src.read;
  g_drv_file.write = src.write;
  g_drv_file.flush = src.flush;
  g_drv_file.ctx = src.ctx;
}

// ---- driver 4: a descriptor (handle = descriptor plus one) ----

static int fd_of(uintptr_t h) { return (int)h - 1; }
// Not repeated on EINTR, unlike read and write: Linux has already released the descriptor by then,
// and a second close could hit a number that was reused.
static int fd_close(uintptr_t h) { return close(fd_of(h)) == 0 ? 0 : -1; }
static int64_t fd_seek(uintptr_t h, int64_t off, int whence) { return lseek(fd_of(h), off, whence); }
static int fd_flush(uintptr_t h) { return fsync(fd_of(h)) == 0 ? 0 : -1; }

static ssize_t fd_read(uintptr_t h, void *buf, size_t n, uintptr_t) {
  for (;;) {
    ssize_t r = read(fd_of(h), buf, n);
    // Only an interrupted call is repeated. End of file (0) and short counts go back to the caller
    // as they are.
    if (r >= 0 || errno != EINTR) return r;
  }
}

static ssize_t fd_write(uintptr_t h, const void *d, size_t n, uintptr_t) {
  for (;;) {
    ssize_t r = write(fd_of(h), d, n);
    // A short write is not completed here; the caller gets the count and must deal with the rest.
    if (r >= 0 || errno != EINTR) return r;
  }
}

// open is null because this driver works only on descriptors that already exist.
static const qxfile_drv_t g_drv_fd = {
    .mount = nullptr, .umount = nullptr,
    .open = nullptr, .close = fd_close,
    .seek = fd_seek, .read = fd_read, .write = fd_write, .flush = fd_flush,
    .ctx = 0,
};

const qxfile_drv_t *qxfile_drv_fd() { return &g_drv_fd; }

// ---- driver 2: an anonymous temporary file ----

// The file lives in TMPDIR (or /tmp) and has no name: it vanishes on close.
static uintptr_t tmp_open(uintptr_t, const char *, uint32_t, uintptr_t) {
  const char *dir = getenv("TMPDIR");
  if (dir == nullptr || *dir == 0) dir = "/tmp";
  // O_TMPFILE takes a directory and creates a file without a name in it, readable and writable by
  // its owner only. O_CLOEXEC keeps the descriptor out of programs started by exec.
  int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors can mean that the kernel or the file system lacks O_TMPFILE, so a named file is
  // tried instead. Others, such as EACCES, fail at once.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    char path[4096];
    // A cut path would lose the XXXXXX that mkostemp must find at its end, so an overlong TMPDIR
    // fails the open.
    if (snprintf(path, sizeof path, "%s/qxtmpXXXXXX", dir) >= (int)sizeof path) return 0;
    fd = mkostemp(path, O_CLOEXEC);
    // Removing the name right away leaves the data reachable through the descriptor alone, and the
    // system frees it at the last close.
    if (fd >= 0) unlink(path);
  }
  // Adding one keeps descriptor 0 apart from the failure value: it becomes handle 1, and fd_of
  // takes the one off again.
  return fd < 0 ? 0 : (uintptr_t)fd + 1;
}

// Handles from tmp_open use the same plus-one form as driver 4, so its descriptor operations serve
// here unchanged.
static const qxfile_drv_t g_drv_tmp = {
    .mount = nullptr, .umount = nullptr,
    .open = tmp_open, .close = fd_close,
    .seek = fd_seek, .read = fd_read, .write = fd_write, .flush = fd_flush,
    .ctx = 0,
};

const qxfile_drv_t *qxfile_drv_tmp() { return &g_drv_tmp; }
