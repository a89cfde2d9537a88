// The kind of a path: missing, present, or a directory, through the stat
// call the caller chooses.
#include <cerrno>
#include <sys/stat.h>

#include "applets/libbb/bb_copy.h"
#include "libpal/os/posix/os_stat.h"

int bb_path_kind(const char *path, bb_stat_fn statfn) {
  os_stat_t st;
  if (statfn(path, &st) != 0) return errno == ENOENT ? 0 : -1;
  return S_ISDIR(st.mode) ? 3 : 1;
}

int bb_path_kind_stat(const char *path) { return bb_path_kind(path, os_stat); }
