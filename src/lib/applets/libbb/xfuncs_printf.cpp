// Thin wrappers of descriptor and file calls that end the applet with the
// system's error text when the call fails.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_fd.h"
#include "libpal/vfile/qxfile.h"
#include "liblog/log2.h"

// Turns failed descriptor and file calls into messages, most of them fatal; bb_rename_or_warn only
// reports, and the fcntl helpers return their result silently. bb_xclose and bb_xlseek take
// numbers of the os_fd layer, while the pipe and fcntl helpers work on system descriptors.
void bb_xclose(int fd) {
  if (os_fd_close(fd) < 0) bb_simple_perror_msg_and_die("close failed");
}

int64_t bb_xlseek(int fd, int64_t offset, int whence) {
  int64_t r = os_fd_lseek(fd, offset, whence);
  if (r < 0) bb_perror_msg_and_die("lseek(%llu, %d)", (unsigned long long)offset, whence);
  return r;
}

qxfile_t *bb_xmkstemp(char *tmpl) {
  qxfile_t *f = qx_mkstemp(tmpl);
  if (f == nullptr) bb_simple_perror_msg_and_die("can't f_mkstemp file");
  return f;
}

// mkstemp writes the chosen name over the X's at the end of tmpl, so tmpl must be writable and
// names the new file afterwards.
int bb_xmkstemp_fd(char *tmpl) {
  int fd = mkstemp(tmpl);
  if (fd < 0) bb_perror_msg_and_die("can't create temp file '%s'", tmpl);
  return fd;
}

void bb_xpipe(int fds[2]) {
  if (pipe(fds) != 0) bb_simple_perror_msg_and_die("can't create pipe");
}

int bb_rename_or_warn(const char *from, const char *to) {
  int r = rename(from, to);
  if (r < 0) bb_perror_msg("can't move '%s' to '%s'", from, to);
  return r;
}

void bb_xrename(const char *from, const char *to) {
  if (rename(from, to) < 0) bb_perror_msg_and_die("can't move '%s' to '%s'", from, to);
}

void xdup2(int from, int to) {
  (void)from;
  (void)to;
  log2_printf(nullptr, LOG_LV_ERR, "tag", "src/lib/applets/libbb/xfuncs_printf", 243, "xdup2", "no imp!!");
}

void bb_xmove_fd(int from, int to) {
  if (from != to) xdup2(from, to);
}

// Reads the flags first so that others, such as O_APPEND, survive. The result is the old flags if
// nothing had to change, so only a negative value has a meaning for callers. Duplicated
// descriptors share the change.
int bb_ndelay_on(int os_fd) {
  int fl = fcntl(os_fd, F_GETFL);
  return fl < 0 || (fl & O_NONBLOCK) ? fl : fcntl(os_fd, F_SETFL, fl | O_NONBLOCK);
}

int bb_ndelay_off(int os_fd) {
  int fl = fcntl(os_fd, F_GETFL);
  return fl < 0 || !(fl & O_NONBLOCK) ? fl : fcntl(os_fd, F_SETFL, fl & ~O_NONBLOCK);
}

// Unlike O_NONBLOCK, this flag belongs to the single descriptor; duplicates keep their own.
int bb_close_on_exec_on(int os_fd) { return fcntl(os_fd, F_SETFD, FD_CLOEXEC); }
