// Removing one path, recursively on request: every directory is opened and
// emptied through its parent's descriptor, so a symbolic link is removed
// itself and the walk never leaves the tree through one.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "applets/libbb/bb_copy.h"
#include "applets/libbb/dir_walk_int.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

// Removes a path depth first, with an optional question before each step. bb_remove_path starts
// remove_entry at the working directory; remove_entry looks at what the name is, unlinks a
// non-directory itself and passes a directory to remove_dir, which calls remove_entry for each
// name inside and then removes the emptied directory. The descriptor and the last name do the
// work, while the joined path serves only questions and messages. A failure below travels up as -1
// without stopping work on the siblings, and a declined question counts as success, not as an
// error.
bool ask(const char *fmt, const std::string &path) {
  // Both values are passed on each call, so a format given here needs exactly two %s, first for
  // the applet name and then for the path.
  qx_fprintf(qx_stderr, fmt, bb_applet_name, path.c_str());
  return bb_ask_yes();
}

// Write-protected entries are asked about only when a person can answer.
bool protected_on_terminal(int dirfd, const char *name, uint32_t flags) {
  // AT_EACCESS makes the test use the effective ids, the ones the removal itself runs under. With
  // BB_COPY_FORCE the test is skipped, and when descriptor 0 is no terminal the answer is false,
  // so a script is not held up by a question about protection.
  return !(flags & BB_COPY_FORCE) && faccessat(dirfd, name, W_OK, AT_EACCESS) != 0 && isatty(0);
}

// Declared ahead because remove_dir and remove_entry call each other, one round for each directory
// level.
int remove_entry(int dirfd, const char *name, const std::string &path, uint32_t flags);

int remove_dir(int dirfd, const char *name, const std::string &path, const struct stat &st, uint32_t flags) {
  if (!(flags & BB_COPY_RECURSE)) {
    bb_error_msg("'%s' is a directory", path.c_str());
    return -1;
  }
  // The interactive flag is tested first, so a protected directory in interactive mode leads to
  // one question, not two. Declining leaves the whole subtree untouched and returns 0.
  if (((flags & BB_COPY_INTERACTIVE) || protected_on_terminal(dirfd, name, flags)) &&
      !ask("%s: descend into directory '%s'? ", path))
    return 0;
  int status = 0;
  {
    // The inner block ends the life of the directory object and the name list before this
    // directory is itself removed below.
    bb_walk_dir dir(dirfd, name, st, false);
    std::vector<std::string> names;
    // The full list of names is read before the first removal, so deleting entries cannot disturb
    // a listing still in progress.
    if (!dir.ok() || !dir.names(&names)) {
      bb_perror_msg("can't open '%s'", path.c_str());
      return -1;
    }
    // One failed entry only marks the status. The loop goes on, so as much as possible is removed
    // and each failure gets its own message.
    for (const std::string &n : names)
      if (remove_entry(dir.fd(), n.c_str(), bb_walk_join(path, n.c_str()), flags) < 0) status = -1;
  }
  if ((flags & BB_COPY_INTERACTIVE) && !ask("%s: remove directory '%s'? ", path)) return status;
  // After a failure inside, the directory is expected to be non-empty still, so the removal is not
  // tried and no second message follows the one already printed for the entry.
  if (status != 0) return status;
  if (unlinkat(dirfd, name, AT_REMOVEDIR) != 0) {
    bb_perror_msg("can't remove '%s'", path.c_str());
    return -1;
  }
  if (flags & BB_COPY_VERBOSE) qx_fprintf(qx_stdout, "removed directory: '%s'\n", path.c_str());
  return 0;
}

int remove_entry(int dirfd, const char *name, const std::string &path, uint32_t flags) {
  struct stat st;
  // AT_SYMLINK_NOFOLLOW makes a link to a directory show up as a link. It then fails the S_ISDIR
  // test below and is unlinked, instead of being descended into.
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      // Under BB_COPY_FORCE a name that does not exist is already the wanted result, which also
      // covers an entry that vanished after its directory was listed. Other stat errors are
      // reported even with that flag.
      if (flags & BB_COPY_FORCE) return 0;
      bb_perror_msg("can't remove '%s'", path.c_str());
    } else {
      bb_perror_msg("can't stat '%s'", path.c_str());
    }
    return -1;
  }
  if (S_ISDIR(st.st_mode)) return remove_dir(dirfd, name, path, st, flags);
  // Links are left out of the write test because faccessat follows them and would judge the
  // target, while only the link is about to go. Interactive mode still asks about them.
  if (((flags & BB_COPY_INTERACTIVE) || (!S_ISLNK(st.st_mode) && protected_on_terminal(dirfd, name, flags))) &&
      !ask("%s: remove '%s'? ", path))
    return 0;
  if (unlinkat(dirfd, name, 0) != 0) {
    bb_perror_msg("can't remove '%s'", path.c_str());
    return -1;
  }
  if (flags & BB_COPY_VERBOSE) qx_fprintf(qx_stdout, "removed '%s'\n", path.c_str());
  return 0;
}

}  // namespace

// AT_FDCWD makes a relative path start at the working directory; an absolute path ignores the
// descriptor. The same text serves as both the name to open and the path shown in messages.
int bb_remove_path(const char *path, uint32_t flags) { return remove_entry(AT_FDCWD, path, path, flags); }
