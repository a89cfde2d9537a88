// Making a directory, with its missing parents on request: intermediate
// directories keep owner write and search whatever the umask says.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

// Puts the umask back however the function is left.
struct umask_keeper {
  mode_t saved = umask(0);
  umask_keeper() { umask(saved); }
  ~umask_keeper() { umask(saved); }
};

bool is_dir(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int bb_make_directory(const char *path, long mode, uint32_t flags) {
  if (strcmp(path, ".") == 0 || strcmp(path, "/") == 0) return 0;
  umask_keeper keep;
  bool parents = flags & BB_MKDIR_PARENTS, verbose = flags & BB_MKDIR_VERBOSE;
  char *s = bb_xstrdup(path);
  if (parents) {
    umask(keep.saved & ~0300);  // intermediates stay writable and searchable by their owner
    for (char *p = s + 1; (p = strchr(p, '/')) != nullptr; p++) {
      while (p[1] == '/') p++;
      if (p[1] == '\0') break;  // trailing slashes: the last component follows
      *p = '\0';
      if (mkdir(s, 0777) == 0) {
        if (verbose) qx_fprintf(qx_stdout, "created directory: '%s'\n", s);
      } else if (!((errno == EEXIST || errno == EISDIR) && is_dir(s))) {
        bb_perror_msg("can't %s directory '%s'", "create", s);
        bb_free(s);
        return -1;
      }
      *p = '/';
    }
    umask(keep.saved);
  }
  int rc = 0;
  if (mkdir(s, 0777) == 0) {
    if (verbose) qx_fprintf(qx_stdout, "created directory: '%s'\n", s);
    if (mode != -1 && chmod(s, (mode_t)mode) != 0) {
      bb_perror_msg("can't %s directory '%s'", "set permissions of", s);
      if (!(flags & BB_MKDIR_IGNORE_CHMOD)) rc = -1;
    }
  } else if (!(parents && (errno == EEXIST || errno == EISDIR) && is_dir(s))) {
    bb_perror_msg("can't %s directory '%s'", "create", s);
    rc = -1;
  }
  bb_free(s);
  return rc;
}
