// Turning the running program into a daemon (crond without -f): descriptors
// onto /dev/null, a fork whose parent ends the program, a new session and
// the file-creation mask 022.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

void bb_daemonize(uint32_t flags) {
  if (flags & BB_DAEMON_CHDIR_ROOT) bb_xchdir("/");
  int fd = open("/dev/null", O_RDWR);
  if (fd < 0) fd = open("/", O_RDONLY);
  if (flags & (BB_DAEMON_DEVNULL_STDIO | BB_DAEMON_KEEP_STDIN)) {
    xdup2(fd, 0);  // no descriptor change in this system
  } else {
    while (fd >= 0 && fd < 2) fd = dup(fd);  // above 0 and 1, so the dup2 below never closes it
  }
  if (!(flags & BB_DAEMON_ONLY_SANITIZE)) {
    qx_fflush(nullptr);
    if (bb_xfork() != 0) _exit(0);  // the parent, and with it the program, ends here
    setsid();
    umask(022);
    if (fd >= 0) {
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(fd, 2);
    }
  }
  if (fd > 2) {
    if (flags & BB_DAEMON_CLOSE_EXTRA_FDS)
      for (int i = 3; i < fd; i++) close(i);
    close(fd);
  }
}
