// ln: makes hard or symbolic links to each target, named by the last operand
// or placed inside it when it is a directory, with optional backups.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "applets/fileutils/fileutils.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

// For each target the loop works out the link name, checks a hard link's source, moves or removes
// what holds the name, and then links. A failure on one target is reported and makes the exit
// status 1, but the remaining targets are still tried.
inline constexpr char kLnOpts[] = "^+sfnbS:vT\0-1";
enum : uint32_t {
  LN_S = bb_opt_bit(kLnOpts, 's'),
  LN_F = bb_opt_bit(kLnOpts, 'f'),
  LN_N = bb_opt_bit(kLnOpts, 'n'),
  LN_B = bb_opt_bit(kLnOpts, 'b'),
  LN_V = bb_opt_bit(kLnOpts, 'v'),
  LN_T = bb_opt_bit(kLnOpts, 'T'),
};

std::string last_component(const char *path) {
  char *copy = bb_xstrdup(path);
  // The result may point into the copy, so it becomes a string before the copy is freed.
  std::string s = bb_last_component_strip(copy);
  bb_free(copy);
  return s;
}

}  // namespace

int ln_main(int argc, char **argv) {
  (void)argc;
  char *given_suffix = nullptr;
  uint32_t opts = bb_getopt_flags(argv, kLnOpts, &given_suffix);
  const char *suffix = given_suffix ? given_suffix : "~";
  argv += optind;
  int n = 0;
  while (argv[n]) n++;
  if ((opts & LN_T) && n > 2) bb_simple_error_msg_and_die("-T accepts 2 args max");

  const char *last = argv[n - 1];
  // A lone operand is the target too: "ln /a/b" makes "b" in the current directory.
  int targets = n == 1 ? 1 : n - 1;
  bool last_is_dir = false;
  if (n > 1) {
    struct stat st;
    // With -n or -T a symbolic link to a directory doesn't count as a directory, so the link's own
    // name is used instead of a place inside it.
    int r = (opts & (LN_N | LN_T)) ? lstat(last, &st) : stat(last, &st);
    last_is_dir = r == 0 && S_ISDIR(st.st_mode);
  }
  int status = 0;
  for (int i = 0; i < targets; i++) {
    const char *target = argv[i];
    std::string name;
    if (n == 1) {
      name = last_component(target);
    } else if (last_is_dir) {
      if (opts & LN_T) bb_error_msg_and_die("'%s' is a directory", last);
      name = bb_concat_path_file(last, last_component(target).c_str());
    } else {
      name = last;
    }
    const char *link_name = name.c_str();
    if (!(opts & LN_S)) {
      struct stat st;
      // A dangling symbolic link passes through the lstat test, since linkat without flags links
      // the symbolic link itself. With -s the target need not exist.
      if (stat(target, &st) != 0 && !(lstat(target, &st) == 0 && S_ISLNK(st.st_mode))) {
        bb_simple_perror_msg(target);
        status = 1;
        continue;
      }
    }
    if (opts & LN_B) {
      std::string backup = name + suffix;
      // ENOENT only means there was nothing to back up.
      if (rename(link_name, backup.c_str()) != 0 && errno != ENOENT) {
        bb_simple_perror_msg(link_name);
        status = 1;
        continue;
      }
      // When both names are already links to the same file, rename succeeds and leaves both, so
      // the old name must still be removed.
      unlink(link_name);
    } else if (opts & LN_F) {
      unlink(link_name);  // a missing name is fine; the link call reports the rest
    }
    if (opts & LN_V) qx_fprintf(qx_stdout, "'%s' -> '%s'\n", link_name, target);
    int r = (opts & LN_S) ? symlink(target, link_name) : linkat(AT_FDCWD, target, AT_FDCWD, link_name, 0);
    if (r != 0) {
      bb_simple_perror_msg(link_name);
      status = 1;
    }
  }
  return status;
}
