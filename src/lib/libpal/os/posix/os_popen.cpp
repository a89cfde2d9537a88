// Children started through the OS shell with piped output and error, the
// concurrent collection of both pipes and the decoding of wait statuses.
#include "libpal/os/posix/os_popen.h"
#include "libpal/os/posix/os_popen_int.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "libpal/memory/os_malloc.h"
#include "liblog/log2.h"

// Moves a pipe end above the standard descriptors, so that the child's dup2
// calls onto 0, 1 and 2 can never overwrite another end.
static int lift_fd(int fd) {
  if (fd > 2) return fd;
  // The copy takes the lowest free number from 3 up and stays close-on-exec. The old end is closed
  // even when the copy fails, so the caller must store the result, -1 included, over its old
  // value.
  int n = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return n;
}

// The -1 makes a second close harmless: os_popen_get_out_err closes a pipe at its end, and
// os_pclose can still close both without asking.
static void close_fd(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool os_popen_args_ok(const char *cmd, const char *mode) {
  if (cmd != nullptr && mode != nullptr && (strcmp(mode, "r") == 0 || strcmp(mode, "w") == 0)) return true;
  errno = EINVAL;
  return false;
}

os_popen_t *os_popen_spawn(const char *cmd, const char *mode, int (*exec)(os_popen_t *p, void *ctx), void *ctx) {
  if (!os_popen_args_ok(cmd, mode)) return nullptr;
  const bool rd = mode[0] == 'r';
  auto *p = static_cast<os_popen_t *>(os_malloc0(sizeof(os_popen_t)));
  if (p == nullptr) return nullptr;
  p->cmd = os_strdup(cmd);
  p->fd = p->efd = -1;
  int io[2] = {-1, -1}, er[2] = {-1, -1};
  bool ok = p->cmd && pipe2(io, O_CLOEXEC) == 0 && pipe2(er, O_CLOEXEC) == 0;
  for (int *fd : {&io[0], &io[1], &er[0], &er[1]})
    if (ok && (*fd = lift_fd(*fd)) < 0) ok = false;
  pid_t pid = -1;
  if (ok) {
    sigset_t none;
    sigemptyset(&none);
    pid = fork();
    if (pid == 0) {
      // In mode "r" the child's standard input stays the parent's; in mode "w" its standard output
      // does. The dup2 copies carry no close-on-exec flag, so they outlive the exec.
      if (dup2(rd ? io[1] : io[0], rd ? 1 : 0) < 0 || dup2(er[1], 2) < 0) _exit(errno);
      if (close_range(3, ~0U, 0) != 0)
        for (int fd = 3; fd < 65536; fd++) close(fd);
      // An ignored signal and the signal mask both pass through exec, so the parent's settings
      // would otherwise reach the new program.
      signal(SIGPIPE, SIG_DFL);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      // _exit runs no exit handlers and does not flush the stdio buffers copied from the parent,
      // whose text would then come out twice.
      _exit(exec(p, ctx));
    }
  }
  // pid is still -1 when the setup failed before fork, so this branch undoes both kinds of
  // failure.
  if (pid < 0) {
    int saved = errno;
    for (int *fd : {&io[0], &io[1], &er[0], &er[1]}) close_fd(*fd);
    os_free(p->cmd);
    os_free(p);
    errno = saved;
    return nullptr;
  }
  p->pid = pid;
  // The parent must let go of the child's ends: while it held a write end itself, its reads would
  // never come to the end of the pipe.
  close_fd(rd ? io[1] : io[0]);
  close_fd(er[1]);
  p->fd = rd ? io[0] : io[1];
  p->efd = er[0];
  return p;
}

static int exec_shell(os_popen_t *p, void *) {
  char sh[] = "sh", dash_c[] = "-c";
  char *argv[] = {sh, dash_c, p->cmd, nullptr};
  execv("/bin/sh", argv);
  return errno;
}

os_popen_t *os_popen(const char *cmd, const char *mode) { return os_popen_spawn(cmd, mode, exec_shell, nullptr); }

// A growing byte buffer that always keeps room for a terminating NUL.
struct grow_buf_t {
  char *data = nullptr;
  size_t len = 0, cap = 0;

  bool reserve(size_t more) {
    if (len + more + 1 <= cap) return true;
    // The first reserve(65536) needs 65537 bytes with the NUL, so 65536 is doubled once and 131072
    // are allocated.
    size_t n = cap ? cap : 65536;
    while (n < len + more + 1) n *= 2;
    char *d = static_cast<char *>(os_realloc(data, n));
    if (d == nullptr) return false;
    data = d;
    cap = n;
    return true;
  }
};

int os_popen_get_out_err(os_popen_t *p, char **out, size_t *out_len, char **err, size_t *err_len) {
  if (out) *out = nullptr;
  if (err) *err = nullptr;
  if (out_len) *out_len = 0;
  if (err_len) *err_len = 0;
  if (p == nullptr) {
    errno = EINVAL;
    return -1;
  }
  grow_buf_t bufs[2];
  int *fds[2] = {&p->fd, &p->efd};
  int rc = 0;
  // A write-mode child's output is not ours to read; only its error pipe is.
  int fl = p->fd >= 0 ? fcntl(p->fd, F_GETFL) : -1;
  // The record does not keep its mode, so the access mode of the descriptor tells a write pipe
  // from a read pipe.
  int first = fl >= 0 && (fl & O_ACCMODE) == O_WRONLY ? 1 : 0;
  for (;;) {
    struct pollfd pfd[2];
    int idx[2], n = 0;
    for (int i = first; i < 2; i++) {
      if (*fds[i] < 0) continue;
      pfd[n] = {*fds[i], POLLIN, 0};
      // Closed pipes get no slot, so idx maps a slot back to its stream: once the output has
      // ended, slot 0 is the error pipe and idx[0] is 1.
      idx[n++] = i;
    }
    if (n == 0) break;
    if (poll(pfd, (nfds_t)n, -1) < 0) {
      if (errno == EINTR) continue;
      rc = -1;
      break;
    }
    for (int k = 0; k < n; k++) {
      // A hang-up without data counts as an event too: read then returns 0 and the pipe is closed
      // below, which is what ends the outer loop.
      if (pfd[k].revents == 0) continue;
      grow_buf_t &b = bufs[idx[k]];
      if (!b.reserve(65536)) {
        rc = -1;
        // Without memory this pipe is given up, but the other is still read to its end and the
        // bytes gathered so far are still handed out.
        close_fd(*fds[idx[k]]);
        continue;
      }
      ssize_t r = read(pfd[k].fd, b.data + b.len, b.cap - b.len - 1);
      if (r > 0) {
        b.len += (size_t)r;
      } else if (r == 0 || errno != EINTR) {
        if (r < 0) rc = -1;
        close_fd(*fds[idx[k]]);
      }
    }
  }
  char **texts[2] = {out, err};
  size_t *lens[2] = {out_len, err_len};
  for (int i = 0; i < 2; i++) {
    grow_buf_t &b = bufs[i];
    if (b.len && texts[i]) {
      b.data[b.len] = 0;
      *texts[i] = b.data;
      if (lens[i]) *lens[i] = b.len;
    } else {
      os_free(b.data);
    }
  }
  return rc;
}

// Exit codes and signal numbers share one range: a child killed by signal 9 gives 9, just as one
// that exits with 9 does. Only the log tells them apart.
int os_waitpid_status_2_eno(int pid, int status, const char *cmd) {
  const char *c = cmd ? cmd : "";
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFCONTINUED(status)) {
    PL_LOG(LOG_LV_ERR, "pal", "[%s] pid=%d wait_ret status=0x%x", c, pid, (unsigned)status);
    return -1;
  }
  if (WIFSTOPPED(status)) {
    PL_LOG(LOG_LV_ERR, "pal", "[%s] pid=%d stop by the %d signal", c, pid, WSTOPSIG(status));
    return WSTOPSIG(status);
  }
  PL_LOG(LOG_LV_ERR, "pal", "[%s] pid=%d killed by the %d signal", c, pid, WTERMSIG(status));
  return WTERMSIG(status);
}

int os_perrno_get(os_popen_t *p) {
  if (p == nullptr) return -1;
  // A child can be collected only once, so later calls must answer from the record instead of
  // calling waitpid again.
  if (p->exited) return p->result;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(p->pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  // A child that ended with status 0 also yields 0 from this function; p->exited tells the two
  // cases apart, as os_perrno_wait does.
  if (r == 0) return 0;
  if (r < 0) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "waitpid pid=%d error: ", p->pid);
    return -1;
  }
  p->exited = 1;
  p->result = os_waitpid_status_2_eno(p->pid, status, p->cmd);
  return p->result;
}

int os_perrno_wait(os_popen_t *p, unsigned timeout_ms) {
  if (p == nullptr) return -1;
  for (unsigned i = 0; !p->exited; i++) {
    if (os_perrno_get(p) < 0 && !p->exited) return -1;
    if (p->exited) break;
    // Time is counted in sleeps of one millisecond, not by a clock: timeout_ms 2 gives three
    // checks with two sleeps between them, and 0 gives a single check.
    if (i >= timeout_ms) {
      PL_LOG(LOG_LV_ERR, "pal", "waitpid pid=%d timeout_ms=%u...", p->pid, timeout_ms);
      return -1;
    }
    struct timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
  }
  return p->result;
}

int os_pclose(os_popen_t *p) {
  if (p == nullptr) return -1;
  // The pipes are closed before the wait so that a child reading its input sees the end of it, and
  // one still writing is not stuck on a full pipe.
  close_fd(p->fd);
  close_fd(p->efd);
  int status = os_perrno_wait(p, 1000);
  os_free(p->cmd);
  os_free(p);
  return status;
}
