// The input guard of split and uniq: comparing device and inode numbers.
#include "applets/coreutils/same_file.h"

#include <sys/stat.h>

#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_fd.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_stat.h"

input_guard::input_guard(int fd) {
  os_file_t *f = os_fd_get(fd);
  os_stat_t st;
  // An early return leaves regular_ false, so check then accepts every path.
  if (f == nullptr || os_fstat(os_file_get_fd(f), &st) != 0 || !S_ISREG(st.mode)) return;
  regular_ = true;
  dev_ = st.dev;
  ino_ = st.ino;
}

void input_guard::check(const char *path) const {
  os_stat_t st;
  // Inode numbers are unique only within one device, so both must match; another hard link to the
  // input is caught too, whatever its name.
  if (regular_ && os_stat(path, &st) == 0 && st.dev == dev_ && st.ino == ino_)
    bb_error_msg_and_die("'%s' would overwrite input", path);
}
