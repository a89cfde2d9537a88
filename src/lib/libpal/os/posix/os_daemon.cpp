// Turning the process into a daemon: two forks around a new session, SIGHUP
// ignored, the standard descriptors on /dev/null.
#include "libpal/os/posix/os_daemon.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libpal/vfile/qxfile.h"
#include "liblog/log2.h"

namespace {

// Process-wide settings of the daemon start; nothing changes them.
constexpr bool kCloseAll = false;  // else only 0, 1 and 2 are closed
constexpr int kErrFd = -1;         // new standard error, or -1: /dev/null

// Buffered output is written before the fork, so that neither the parent
// that ends nor the child writes it twice or loses it.
bool fork_and_leave() {
  fflush(nullptr);
  qx_fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "can't fork\n");
    return false;
  }
  if (pid > 0) _exit(0);
  return true;
}

}  // namespace

int os_daemonize() {
  struct rlimit rl = {};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "can't get file limit\n");
  if (!fork_and_leave()) return -1;
  setsid();
  struct sigaction sa = {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGHUP, &sa, nullptr) != 0) PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "can't ignore SIGHUP\n");
  if (!fork_and_leave()) return -1;
  // 022 rather than 0: files made later with default modes must not be
  // writable by everyone.
  umask(022);
  if (kCloseAll) {
    close_range(0, ~0U, 0);
  } else {
    for (int fd = 0; fd < 3; fd++)
      if (fd != kErrFd) close(fd);
  }
  if (open("/dev/null", O_RDWR) != 0) PL_LOG(LOG_LV_DBG, "pal", "open /dev/null fail\n");
  if (dup2(0, 1) != 1) PL_LOG(LOG_LV_DBG, "pal", "dup(0)fail\n");
  if (dup2(kErrFd >= 0 ? kErrFd : 0, 2) != 2) PL_LOG(LOG_LV_DBG, "pal", "dup(0)fail\n");
  return 0;
}
