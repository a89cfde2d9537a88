// Named pipes: the FIFO pair of a name in the shared directory, made
// owner-only, and opened only when it is the effective user's own FIFO.
#include "libpal/os/posix/os_npipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libpal/basic/pl_assert.h"

const char *const os_name_pipe_dir = "/tmp";

// The directory is shared with every local user, so a name there may be
// held by someone else's FIFO, a file or a link put in its place. None of
// these is ever opened: links are not followed, and what an open gives is
// used only when it is a FIFO of the effective user. The FIFOs are made
// owner-only, so no other user can write commands into a session or read
// its answers.
namespace {

constexpr size_t kPathMax = 4096;
constexpr mode_t kFifoMode = 0600;

// "<dir>/<name>_<which>" into an owned copy; null (errno set) when it does
// not fit or memory runs out.
char *pipe_path(const char *name, int which) {
  char buf[kPathMax];
  int n = snprintf(buf, sizeof buf, "%s/%s_%d", os_name_pipe_dir, name, which);
  if (n < 0 || (size_t)n >= sizeof buf) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  return strdup(buf);
}

// True for a FIFO of the effective user; else errno EPERM.
bool own_fifo(const struct stat &st) {
  if (S_ISFIFO(st.st_mode) && st.st_uid == geteuid()) return true;
  errno = EPERM;
  return false;
}

// Makes the FIFO (an existing one of the user's own is fine) and leaves it
// owner-only; false (errno set) when the name is held by anything else.
bool make_fifo(const char *path) {
  bool made = mkfifo(path, kFifoMode) == 0;
  if (!made && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path, &st) != 0 || !own_fifo(st)) return false;
  if ((st.st_mode & 07777) == kFifoMode) return true;
  // An existing FIFO that others could open may already be held open by
  // them: it is made anew rather than narrowed.
  if (!made && (st.st_mode & 077) != 0) {
    if (unlink(path) != 0 || mkfifo(path, kFifoMode) != 0 || lstat(path, &st) != 0 || !own_fifo(st)) return false;
    if ((st.st_mode & 07777) == kFifoMode) return true;
  }
  // The umask took bits the owner needs. The directory is sticky: no other
  // user can put anything in the FIFO's place before this change.
  return chmod(path, kFifoMode) == 0;
}

// Opens a FIFO end (waiting for the other end as FIFOs do); -1, logged with
// the path, when the open fails or gives anything but the user's own FIFO.
// The name is looked at before the open, so that another user's FIFO is
// never waited on, and what the open gives must be the same FIFO.
int open_end(const char *path, int flags) {
  struct stat before;
  int fd = -1;
  if (lstat(path, &before) == 0 && own_fifo(before)) {
    do fd = open(path, flags | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
  }
  if (fd >= 0) {
    struct stat st;
    int e = 0;
    if (fstat(fd, &st) != 0)
      e = errno;
    else if (!own_fifo(st) || st.st_ino != before.st_ino || st.st_dev != before.st_dev)
      e = EPERM;
    if (e != 0) {
      close(fd);
      errno = e;
      fd = -1;
    }
  }
  if (fd < 0) PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "open [%s] error: ", path);
  return fd;
}

void close_fd(int &fd) {
  if (fd > 0) close(fd);
  fd = 0;
}

}  // namespace

os_name_pipe_srv_t *os_name_pipe_srv_open(const char *name) {
  PL_ASSERT_RET_TAG("pal", name, "name", nullptr);
  os_name_pipe_srv_t *srv = static_cast<os_name_pipe_srv_t *>(calloc(1, sizeof(os_name_pipe_srv_t)));
  if (srv == nullptr) return nullptr;
  srv->path_0 = pipe_path(name, 0);
  srv->path_1 = pipe_path(name, 1);
  if (srv->path_0 == nullptr || srv->path_1 == nullptr || !make_fifo(srv->path_0) || !make_fifo(srv->path_1)) {
    int e = errno;
    os_name_pipe_srv_close(srv);
    errno = e;
    return nullptr;
  }
  return srv;
}

int os_name_pipe_srv_wait_connect(os_name_pipe_srv_t *srv) {
  PL_ASSERT_RET_TAG("pal", srv, "srv", -1);
  close_fd(srv->rfd);
  close_fd(srv->wfd);
  int rfd = open_end(srv->path_0, O_RDONLY);
  if (rfd < 0) return -1;
  int wfd = open_end(srv->path_1, O_WRONLY);
  if (wfd < 0) {
    close(rfd);
    return -1;
  }
  srv->rfd = rfd;
  srv->wfd = wfd;
  return 0;
}

bool os_name_pipe_srv_is_connect(os_name_pipe_srv_t *srv) {
  PL_ASSERT_RET_TAG("pal", srv, "srv", false);
  if (srv->rfd <= 0) os_name_pipe_srv_wait_connect(srv);
  return srv->rfd > 0;
}

// Without a client there is no descriptor to use: -1 (EBADF), never a read
// or write of descriptor 0.
ssize_t os_name_pipe_srv_read(os_name_pipe_srv_t *srv, void *data, size_t size) {
  PL_ASSERT_RET_TAG("pal", srv && data, "srv && data", -1);
  if (srv->rfd <= 0) {
    errno = EBADF;
    return -1;
  }
  return read(srv->rfd, data, size);
}

ssize_t os_name_pipe_srv_write(os_name_pipe_srv_t *srv, const void *data, size_t size) {
  PL_ASSERT_RET_TAG("pal", srv && data, "srv && data", -1);
  if (srv->wfd <= 0) {
    errno = EBADF;
    return -1;
  }
  return write(srv->wfd, data, size);
}

int os_name_pipe_srv_close(os_name_pipe_srv_t *srv) {
  if (srv == nullptr) return 0;
  free(srv->path_0);
  free(srv->path_1);
  close_fd(srv->rfd);
  close_fd(srv->wfd);
  free(srv);
  return 0;
}

int os_name_pipe_srv_kill(os_name_pipe_srv_t *) { return -1; }

int os_name_pipe_srv_check(os_name_pipe_srv_t *) { return 0; }

os_name_pipe_cli_t *os_name_pipe_cli_open(const char *name) {
  PL_ASSERT_RET_TAG("pal", name, "name", nullptr);
  char *path_0 = pipe_path(name, 0);
  char *path_1 = pipe_path(name, 1);
  os_name_pipe_cli_t *cli = nullptr;
  if (path_0 != nullptr && path_1 != nullptr) {
    int wfd = open_end(path_0, O_WRONLY);
    int rfd = wfd < 0 ? -1 : open_end(path_1, O_RDONLY);
    if (rfd >= 0) cli = static_cast<os_name_pipe_cli_t *>(malloc(sizeof(os_name_pipe_cli_t)));
    if (cli != nullptr) {
      cli->wfd = wfd;
      cli->rfd = rfd;
    } else {
      if (wfd >= 0) close(wfd);
      if (rfd >= 0) close(rfd);
    }
  }
  free(path_0);
  free(path_1);
  return cli;
}

ssize_t os_name_pipe_cli_read(os_name_pipe_cli_t *cli, void *data, size_t size) {
  PL_ASSERT_RET_TAG("pal", cli && data, "cli && data", -1);
  return read(cli->rfd, data, size);
}

ssize_t os_name_pipe_cli_write(os_name_pipe_cli_t *cli, const void *data, size_t size) {
  PL_ASSERT_RET_TAG("pal", cli && data, "cli && data", -1);
  return write(cli->wfd, data, size);
}

int os_name_pipe_cli_close(os_name_pipe_cli_t *cli) {
  if (cli == nullptr) return 0;
  close(cli->wfd);
  close(cli->rfd);
  free(cli);
  return 0;
}
