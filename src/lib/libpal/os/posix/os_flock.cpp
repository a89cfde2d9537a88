// Whole-file advisory locks and single-call writes on a system descriptor,
// each retried when a signal interrupts it.
#include "libpal/os/posix/os_flock.h"

#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

int os_flock(int fd, int how) {
  int op = how == OS_FLOCK_SH ? LOCK_SH : how == OS_FLOCK_EX ? LOCK_EX : how == OS_FLOCK_UN ? LOCK_UN : -1;
  if (op < 0) {
    errno = EINVAL;
    return -1;
  }
  for (;;) {
    if (flock(fd, op) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

ssize_t os_write_once(int fd, const void *data, size_t len) {
  for (;;) {
    ssize_t n = write(fd, data, len);
    if (n >= 0 || errno != EINTR) return n;
  }
}
