// Small helpers of the platform layer. The key wait uses poll, which has no
// descriptor limit (the open-files limit is raised far above 1024 at start).
#include "libpal/os/posix/pl_helpers.h"

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "libpal/os/posix/os_exe.h"
#include "libpal/string/path_build.h"

int os_wait_key() {
  struct termios old;
  bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    struct termios raw = old;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  int key = -1;
  struct pollfd p = {STDIN_FILENO, POLLIN, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  unsigned char c;
  if (read(STDIN_FILENO, &c, 1) == 1) key = c;
  if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &old);
  return key;
}

char *os_stdin_gets(char *buf, size_t size) {
  if (buf == nullptr || size == 0 || size > 0x7fffffff) return nullptr;
  return fgets(buf, (int)size, stdin);
}

char *os_conf_path(char *buf, const char *name) {
  char dir[PL_MAX_PATH], conf[PL_MAX_PATH];
  if (os_exe_get_dir(dir, sizeof dir) != 0) return nullptr;
  path_build2(conf, sizeof conf, dir, "conf");
  struct stat st;
  bool has_conf = stat(conf, &st) == 0 && S_ISDIR(st.st_mode);
  return path_build2(buf, PL_MAX_PATH, has_conf ? conf : dir, name ? name : "");
}

int os_chdir_exe_dir() {
  char dir[PL_MAX_PATH];
  if (os_exe_get_dir(dir, sizeof dir) != 0) return -1;
  return chdir(dir);
}
