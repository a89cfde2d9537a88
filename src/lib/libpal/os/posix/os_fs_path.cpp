// Path normalising into fixed buffers and the wildcard name filters of the
// directory reader.
#include <cerrno>
#include <cstring>
#include <fnmatch.h>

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

// Shell-style wildcards: '*', '?', classes with '!' inversion and '\' quoting,
// where '/' and a leading '.' are ordinary characters.
bool fs_glob_match_list(const char *name, const char *patterns) {
  if (name == nullptr || patterns == nullptr) return false;
  char item[4096];
  for (const char *p = patterns;;) {
    const char *bar = strchr(p, '|');
    size_t n = bar ? (size_t)(bar - p) : strlen(p);
    if (n == 0) {
      if (name[0] == 0) return true;
    } else if (n < sizeof item) {
      memcpy(item, p, n);
      item[n] = 0;
      if (fnmatch(item, name, 0) == 0) return true;
    }
    if (bar == nullptr) return false;
    p = bar + 1;
  }
}
