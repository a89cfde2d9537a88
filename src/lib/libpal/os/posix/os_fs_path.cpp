// Path normalising into the fixed 4096-byte buffers of the file-system
// sources, with errno set when a path is missing or too long.
#include <cerrno>

#include "libpal/os/posix/os_fs_int.h"
#include "libpal/string/path.h"

bool fs_path_norm(const char *path, char *out) {
  if (path == nullptr) {
    errno = EINVAL;
    out[0] = 0;
    return false;
  }
  if (path_fix_copy(path, out, PL_MAX_PATH) != nullptr) return true;
  errno = ENAMETOOLONG;
  return false;
}
