// Small helpers of the platform layer: the key wait over the terminal layer,
// a line of the standard input and the paths beside the executable.
#include "libpal/os/posix/pl_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "libpal/os/posix/os_exe.h"
#include "libpal/os/posix/os_term.h"
#include "libpal/string/path_build.h"

int os_wait_key() {
  bool tty = os_term_raw_enter(STDIN_FILENO, OS_TERM_CBREAK) == 0 || os_term_raw_depth() > 0;
  int key;
  while ((key = os_term_read_byte(STDIN_FILENO)) == OS_TERM_READ_INTR) {
  }
  if (tty) os_term_raw_leave();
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
