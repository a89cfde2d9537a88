// Resource limits and the process settings of the platform start. Linux never
// allows an unlimited open-files limit, so that one ends at its hard limit.
#include "libpal/os/posix/pl_limits.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "liblog/log2.h"

int os_ulimit(int resource) {
  struct rlimit rl;
  if (getrlimit(resource, &rl) != 0) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "getrlimit [%d] error:", resource);
    return -1;
  }
  struct rlimit max = {RLIM_INFINITY, RLIM_INFINITY};
  if (setrlimit(resource, &max) == 0) return 0;
  PL_LOG(LOG_LV_VERB, "pal", "rlim.rlim_max=%d\n", (int)rl.rlim_max);
  rl.rlim_cur = rl.rlim_max;
  if (setrlimit(resource, &rl) == 0) return 0;
  PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "setrlimit [%d] error:", resource);
  return -1;
}

void os_limits_init() {
  os_ulimit(RLIMIT_NOFILE);
  os_ulimit(RLIMIT_FSIZE);
  umask(022);
}

bool os_socket_init_env() {
  signal(SIGPIPE, SIG_IGN);
  return true;
}

void os_socket_exit_env() {}
