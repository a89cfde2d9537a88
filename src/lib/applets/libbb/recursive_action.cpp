// Walking a directory tree: stat (or lstat) each path, give files to the
// file action and directories to the directory action before or after their
// contents, and report what could not be examined.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_stat.h"

namespace {

int run(bb_action_fn fn, bb_recursive_state_t *st, const char *path, const os_stat_t *s) {
  return fn ? fn(st, path, s) : 1;
}

// Prints the path with the error text unless the walk is quiet; 0.
int fail(const bb_recursive_state_t *st, const char *path) {
  if (!(st->flags & BB_ACTION_QUIET)) bb_simple_perror_msg(path);
  return 0;
}

int walk(bb_recursive_state_t *st, const char *path) {
  bool follow = (st->flags & BB_ACTION_FOLLOWLINKS) || ((st->flags & BB_ACTION_FOLLOWLINKS_L0) && st->depth == 0);
  os_stat_t s;
  if ((follow ? os_stat(path, &s) : os_lstat(path, &s)) != 0) {
    int err = errno;
    if ((st->flags & BB_ACTION_DANGLING_OK) && err == ENOENT && os_lstat(path, &s) == 0)
      return run(st->file_action, st, path, &s);  // a link to nothing counts as a file
    errno = err;
    return fail(st, path);
  }
  if (!S_ISDIR(s.mode)) return run(st->file_action, st, path, &s) ? 1 : fail(st, path);
  if (!(st->flags & BB_ACTION_RECURSE)) return run(st->dir_action, st, path, &s) ? 1 : fail(st, path);
  if (!(st->flags & BB_ACTION_DEPTHFIRST)) {
    int r = run(st->dir_action, st, path, &s);
    if (r == 0) return fail(st, path);
    if (r == 2) return 1;  // contents skipped
  }
  int status = 1;
  DIR *d = opendir(path);
  if (d == nullptr) {
    fail(st, path);
    status = 0;
  } else {
    struct closer {
      DIR *d;
      ~closer() { closedir(d); }
    } c{d};
    while (struct dirent *e = readdir(d)) {
      char *next = bb_concat_subpath_file(path, e->d_name);
      if (next == nullptr) continue;
      st->depth++;
      if (!walk(st, next)) status = 0;
      st->depth--;
      bb_free(next);
    }
  }
  if (st->flags & BB_ACTION_DEPTHFIRST) {
    if (!run(st->dir_action, st, path, &s)) return fail(st, path);
  }
  return status;
}

}  // namespace

int bb_recursive_action(const char *path, uint32_t flags, bb_action_fn file_action, bb_action_fn dir_action,
                        void *data) {
  bb_recursive_state_t st{flags, 0, file_action, dir_action, data};
  return walk(&st, path);
}
