// Process-id services: the process id, and the lookups that this platform
// does not provide (each logs "noimpl" at warn level).
#include "libpal/os/posix/pl_proc.h"

#include <unistd.h>

#include "liblog/log2.h"

int os_getpid() { return (int)getpid(); }

int os_pid_exist(int pid) {
  (void)pid;
  PL_LOG(LOG_LV_WARN, "pal", "noimpl\n");
  return 0;
}

array_t *os_pidof(const char *name) {
  (void)name;
  PL_LOG(LOG_LV_WARN, "pal", "noimpl\n");
  return nullptr;
}

int os_pid_name(int pid, char *buf, size_t size) {
  (void)pid, (void)buf, (void)size;
  PL_LOG(LOG_LV_WARN, "pal", "noimpl\n");
  return -1;
}

int os_get_cmdline(int pid, char *buf, size_t size) {
  (void)pid, (void)buf, (void)size;
  PL_LOG(LOG_LV_WARN, "pal", "noimpl\n");
  return -1;
}

int os_kill(int pid) {
  (void)pid;
  PL_LOG(LOG_LV_WARN, "pal", "noimpl\n");
  return 0;
}

int os_shutdown(int how) {
  (void)how;
  PL_LOG(LOG_LV_WARN, "pal", "noimpl\n");
  return -1;
}
