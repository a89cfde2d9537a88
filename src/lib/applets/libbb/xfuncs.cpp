// Fatal and warning wrappers of directory, stat, socket, ioctl, process and
// environment calls, and the random UUID.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_stat.h"
#include "libpal/vfile/qxfile.h"

// Puts system calls behind helpers that deal with failure themselves: the x-named ones end the
// applet, the warning ones report and hand the failed result back. The ioctl variants with a
// caller's message share ioctl_report. Process helpers cover starting, waiting and exiting, and
// bb_wait4pid folds a wait status into one number. The environment helpers borrow arena memory
// when a name must be cut out of a longer text.
int bb_chdir_or_warn(const char *path) {
  int r = chdir(path);
  if (r != 0) bb_perror_msg("can't change directory to '%s'", path);
  return r;
}

void bb_xchdir(const char *path) {
  if (chdir(path) != 0) bb_perror_msg_and_die("can't change directory to '%s'", path);
}

void bb_xfchdir(int fd) {
  if (fchdir(fd) != 0) bb_simple_perror_msg_and_die("fchdir");
}

void bb_xchroot(const char *path) {
  if (chroot(path) != 0) bb_perror_msg_and_die("can't change root directory to '%s'", path);
  // chroot leaves the working directory where it was, so without this step relative paths would
  // still resolve outside the new root.
  bb_xchdir("/");
}

os_dir_t *bb_warn_opendir(const char *path) {
  os_dir_t *d = os_dir_open(path);
  if (d == nullptr) bb_perror_msg("can't open '%s'", path);
  return d;
}

os_dir_t *bb_xopendir(const char *path) {
  os_dir_t *d = os_dir_open(path);
  if (d == nullptr) bb_perror_msg_and_die("can't open '%s'", path);
  return d;
}

void bb_xstat(const char *path, os_stat_t *st) {
  if (os_stat(path, st) != 0) bb_perror_msg_and_die("can't stat '%s'", path);
}

void bb_xfstat(int fd, struct stat *st, const char *errmsg) {
  if (fstat(fd, st) != 0) bb_simple_perror_msg_and_die(errmsg);
}

int bb_xsocket(int domain, int type, int protocol) {
  int fd = socket(domain, type, protocol);
  if (fd < 0) bb_simple_perror_msg_and_die("socket");
  return fd;
}

void bb_xbind(int fd, const struct sockaddr *addr, socklen_t len) {
  if (bind(fd, addr, len) != 0) bb_simple_perror_msg_and_die("bind");
}

void bb_xlisten(int fd, int backlog) {
  if (listen(fd, backlog) != 0) bb_simple_perror_msg_and_die("listen");
}

ssize_t bb_xsendto(int fd, const void *buf, size_t n, const struct sockaddr *to, socklen_t len) {
  ssize_t r = sendto(fd, buf, n, 0, to, len);
  if (r < 0) {
    // close may overwrite errno, which the message below still needs.
    int err = errno;
    close(fd);
    errno = err;
    bb_simple_perror_msg_and_die("sendto");
  }
  return r;
}

int bb_ioctl_or_warn(int fd, unsigned long request, void *arg) {
  int r = ioctl(fd, request, arg);
  if (r < 0) bb_perror_msg("ioctl %#x failed", (unsigned)request);
  return r;
}

int bb_xioctl(int fd, unsigned long request, void *arg) {
  int r = ioctl(fd, request, arg);
  if (r < 0) bb_perror_msg_and_die("ioctl %#x failed", (unsigned)request);
  return r;
}

// Uses up ap only when the ioctl fails; the two callers start and end the list.
static int ioctl_report(int fd, unsigned long request, void *arg, bool die, const char *fmt, va_list ap) {
  int r = ioctl(fd, request, arg);
  if (r < 0) {
    int err = errno;
    bb_verror_msg(fmt, ap, strerror(err));
    if (die) bb_die();
  }
  return r;
}

int bb_ioctl_or_perror(int fd, unsigned long request, void *arg, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = ioctl_report(fd, request, arg, false, fmt, ap);
  va_end(ap);
  return r;
}

int bb_ioctl_or_perror_and_die(int fd, unsigned long request, void *arg, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = ioctl_report(fd, request, arg, true, fmt, ap);
  va_end(ap);
  return r;
}

// ---- processes ----

pid_t bb_xfork() {
  pid_t pid = fork();
  if (pid < 0) bb_simple_perror_msg_and_die("fork");
  return pid;
}

// Repeats a wait that a signal interrupted. A result of 0, possible with WNOHANG, goes back to the
// caller like a pid.
pid_t bb_safe_waitpid(pid_t pid, int *status, int options) {
  for (;;) {
    pid_t r = waitpid(pid, status, options);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// Exit codes come back as 0 to 255 and deaths by signal from 0x180 up, so the two can't be
// confused: signal 9 gives 384 + 9 = 393. A pid of 0 or less is refused, because waitpid would
// take it for a group or any child.
int bb_wait4pid(pid_t pid) {
  int status;
  if (pid <= 0 || bb_safe_waitpid(pid, &status, 0) < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return WTERMSIG(status) + 0x180;
  return 0;
}

// The child closes every descriptor above 2 before the program starts, so
// nothing the shell holds open leaks into it; a failed start ends it at once.
pid_t bb_spawn(char **argv) {
  // Pending output goes out first, so it appears ahead of what the program writes.
  qx_fflush(nullptr);
  // The child borrows the parent's memory and the parent stands still until exec or _exit, so the
  // child must not return from here or change data.
  pid_t pid = vfork();
  if (pid == 0) {
    close_range(3, ~0u, 0);
    execvp(argv[0], argv);
    // The shell's codes: 127 for a command not found, 126 for one that can't be run. _exit skips
    // the exit handlers, which belong to the parent. The parent still gets a valid pid and learns
    // of this only by waiting.
    _exit(errno == ENOENT ? 127 : 126);
  }
  if (pid < 0) bb_perror_msg("can't execute '%s'", argv[0]);
  return pid;
}

// With immediately set, neither buffered output nor exit handlers are run.
void bb_exit_process(int status, int immediately) {
  if (immediately) _exit(status);
  qx_fflush(nullptr);
  exit(status);
}

// ---- environment ----

void bb_xsetenv(const char *key, const char *value) {
  if (setenv(key, value, 1) != 0) bb_die_oom();
}

// Accepts a bare name or a whole "NAME=value" text: for "PATH=/bin" the first four characters are
// copied and "PATH" is removed.
void bb_unsetenv(const char *var) {
  const char *eq = strchr(var, '=');
  if (eq == nullptr) {
    unsetenv(var);
    return;
  }
  char *name = bb_xstrndup(var, (size_t)(eq - var));
  unsetenv(name);
  bb_free(name);
}

// var must be an arena block; it is gone after the call.
void bb_unsetenv_and_free(char *var) {
  bb_unsetenv(var);
  bb_free(var);
}

void bb_generate_uuid(uint8_t buf[16]) {
  // The mixing loop below reads every byte, so those the device did not fill must be zero.
  memset(buf, 0, 16);
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    for (size_t got = 0; got < 16;) {
      // A read may deliver fewer than the bytes asked for, hence the loop; an error or end of file
      // stops it.
      ssize_t r = read(fd, buf + got, 16 - got);
      if (r <= 0) break;
      got += (size_t)r;
    }
    close(fd);
  }
  for (int i = 0; i < 16; i++) buf[i] ^= (uint8_t)(rand() >> 5);
  // Both fixed fields are set after the mixing, which would scramble them: 0xff becomes 0x4f here
  // and 0xbf in byte 8.
  buf[6] = (uint8_t)((buf[6] & 0x0f) | 0x40);  // version 4
  buf[8] = (uint8_t)((buf[8] & 0x3f) | 0x80);  // variant
}
