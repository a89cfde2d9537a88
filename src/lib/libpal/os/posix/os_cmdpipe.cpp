// Commands through the system shell with one pipe each, spawned with every
// descriptor above 2 closed and default signal handling in the child.
#include "libpal/os/posix/os_cmdpipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts shell commands with posix_spawn, gives the caller the near end of a pipe, and later
// collects the raw wait status. A process-wide count of commands ties starting to waiting: the
// first start saves the signal mask and blocks SIGCHLD, and the wait that brings the count back to
// zero restores the mask. Each successful open therefore needs exactly one wait.
extern char **environ;

namespace {

int g_live = 0;  // commands started and not waited for
sigset_t g_saved_mask;

void block_child() {
  if (g_live++ == 0) {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGCHLD);
    sigprocmask(SIG_BLOCK, &s, &g_saved_mask);
  }
}

void unblock_child() {
  if (g_live > 0 && --g_live == 0) sigprocmask(SIG_SETMASK, &g_saved_mask, nullptr);
}

// A negative pipe_end means no pipe, and the command then keeps the parent's descriptors 0 to 2.
int spawn(const char *cmd, int child_fd, int pipe_end, int other_end) {
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t at;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&at);
  if (pipe_end >= 0) {
    posix_spawn_file_actions_adddup2(&fa, pipe_end, child_fd);
    // If the end already has the wanted number, closing it would take away the stream just set up.
    if (pipe_end != child_fd) posix_spawn_file_actions_addclose(&fa, pipe_end);
    posix_spawn_file_actions_addclose(&fa, other_end);
  }
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  sigset_t def, none;
  sigemptyset(&def);
  // Ignored signals stay ignored across exec, so these go back to their defaults; a shell
  // pipeline, for one, relies on SIGPIPE to end a writer whose reader has left.
  sigaddset(&def, SIGPIPE);
  sigaddset(&def, SIGINT);
  sigaddset(&def, SIGQUIT);
  sigaddset(&def, SIGTERM);
  sigaddset(&def, SIGCHLD);
  // The child would inherit the parent's mask, in which SIGCHLD is blocked by now, so it gets an
  // empty one.
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&at, &def);
  posix_spawnattr_setsigmask(&at, &none);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char sh[] = "sh", c[] = "-c";
  char *argv[] = {sh, c, const_cast<char *>(cmd), nullptr};
  pid_t pid = -1;
  int r = posix_spawn(&pid, "/bin/sh", &fa, &at, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  // posix_spawn returns its error number, so it is stored in errno for the callers.
  if (r != 0) {
    errno = r;
    return -1;
  }
  return pid;
}

}  // namespace

int os_cmdpipe_open(const char *cmd, int write, int *fd) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  int mine = write ? p[1] : p[0];
  int theirs = write ? p[0] : p[1];
  block_child();
  int pid = spawn(cmd, write ? 0 : 1, theirs, mine);
  // The close calls below may change errno, so the cause of a failed spawn is kept.
  int saved = errno;
  // The parent must drop the child's end: a write end left open here would keep the reader from
  // ever seeing end of file.
  close(theirs);
  if (pid < 0) {
    close(mine);
    unblock_child();
    errno = saved;
    return -1;
  }
  *fd = mine;
  return pid;
}

int os_cmdpipe_wait(int pid) {
  int status = -1;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  // This also runs when waitpid fails, so that the count stays balanced with the start.
  unblock_child();
  return r == pid ? status : -1;
}

int os_cmdpipe_system(const char *cmd) {
  block_child();
  int pid = spawn(cmd, -1, -1, -1);
  if (pid < 0) {
    unblock_child();
    return -1;
  }
  return os_cmdpipe_wait(pid);
}

int os_cmdpipe_status(int raw) {
  if (raw < 0) return -1;
  // Death by signal 9 gives 265, which cannot collide with the exit codes 0 to 255.
  if (WIFSIGNALED(raw)) return 256 + WTERMSIG(raw);
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  return raw >> 8;
}
