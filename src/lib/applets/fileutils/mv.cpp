// mv: renames each source; across file systems it copies the tree and
// removes the source only once the whole copy has succeeded.
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "applets/fileutils/fileutils.h"
#include "applets/libbb/bb_copy.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

// -f, -i and -n cancel each other (the last one wins); -t and -T exclude
// each other; at least one operand.
inline constexpr char kMvOpts[] = "^+finTt:v\0-1:f-in:i-fn:n-fi:t--T:T--t";
inline constexpr char kMvLong[] =
    "interactive\0" "\0" "i"
    "force\0" "\0" "f"
    "no-clobber\0" "\0" "n"
    "no-target-directory\0" "\0" "T"
    "target-directory\0" "\1" "t"
    "verbose\0" "\0" "v";

enum : uint32_t {
  MV_F = bb_opt_bit(kMvOpts, 'f'),
  MV_I = bb_opt_bit(kMvOpts, 'i'),
  MV_N = bb_opt_bit(kMvOpts, 'n'),
  MV_T = bb_opt_bit(kMvOpts, 'T'),
  MV_t = bb_opt_bit(kMvOpts, 't'),
  MV_V = bb_opt_bit(kMvOpts, 'v'),
};

constexpr uint32_t kCopyFlags = BB_COPY_PRESERVE | BB_COPY_RECURSE;
constexpr uint32_t kRemoveFlags = BB_COPY_RECURSE | BB_COPY_FORCE;

// Another file system: the copy keeps data, modes, times and the links of
// the tree; the source goes only after all of that succeeded, and a copy
// that failed part-way is removed again, so the source is all that remains.
int move_across(const char *source, const char *target) {
  struct stat ss, ts;
  if (lstat(source, &ss) != 0) {
    bb_perror_msg("can't rename '%s'", source);
    return 1;
  }
  if (lstat(target, &ts) == 0) {
    bool tdir = S_ISDIR(ts.st_mode), sdir = S_ISDIR(ss.st_mode);
    if (tdir != sdir) {
      bb_error_msg("can't overwrite %sdirectory with %sdirectory", tdir ? "" : "non-", sdir ? "" : "non-");
      return 1;
    }
    if (unlink(target) != 0) {
      bb_perror_msg("can't remove '%s'", target);
      return 1;
    }
  }
  if (bb_copy_path(source, target, kCopyFlags) != 0) {
    bb_remove_path(target, kRemoveFlags);
    return 1;
  }
  return bb_remove_path(source, kRemoveFlags) == 0 ? 0 : 1;
}

}  // namespace

int mv_main(int argc, char **argv) {
  (void)argc;
  char *target_dir = nullptr;
  bb_inode_reset();
  uint32_t opts = bb_getopt_flags_long(argv, kMvOpts, kMvLong, &target_dir);
  argv += optind;
  int n = 0;
  while (argv[n]) n++;

  const char *dest;
  int sources;
  bool into = true;
  if (opts & MV_t) {
    dest = target_dir;
    sources = n;
  } else {
    if (n < 2) bb_show_usage();
    dest = argv[n - 1];
    sources = n - 1;
    if (n == 2) {
      bool dest_dir = bb_is_directory(dest, 1);
      if ((opts & MV_T) && dest_dir) {
        struct stat st;
        if (stat(argv[0], &st) == 0 && !S_ISDIR(st.st_mode)) bb_error_msg_and_die("'%s' is a directory", dest);
      }
      into = dest_dir && !(opts & MV_T);
    } else if (opts & MV_T) {
      bb_show_usage();
    }
  }

  int status = 0;
  for (int i = 0; i < sources; i++) {
    const char *source = argv[i];
    std::string target = dest;
    if (into) {
      char *copy = bb_xstrdup(source);
      target = bb_concat_path_file(dest, bb_last_component_strip(copy));
      bb_free(copy);
    }
    const char *t = target.c_str();
    int kind = bb_path_kind_stat(t);
    if (kind < 0) {
      bb_perror_msg("can't stat '%s'", t);
      status = 1;
      continue;
    }
    bool go = true;
    if (kind > 0) {
      if (opts & MV_N) {
        go = false;
      } else if (!(opts & MV_F) && ((opts & MV_I) || (access(t, W_OK) != 0 && isatty(0)))) {
        if (qx_fprintf(qx_stderr, "%s: overwrite '%s'? ", bb_applet_name, t) < 0 || qx_fflush(qx_stderr) != 0) {
          status = 1;
          continue;
        }
        go = bb_ask_yes();
      }
    }
    if (go && rename(source, t) != 0) {
      if (errno != EXDEV) {
        bb_perror_msg("can't rename '%s'", source);
        status = 1;
        continue;
      }
      if (move_across(source, t) != 0) {
        status = 1;
        continue;
      }
    }
    if (opts & MV_V) qx_fprintf(qx_stdout, "'%s' -> '%s'\n", source, t);
  }
  return status;
}
