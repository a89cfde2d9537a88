// cp: copies files and trees through the shared copy engine; the option mask
// is the engine's flag word, with the link-following bit turned around.
#include <cstring>
#include <string>

#include "applets/fileutils/fileutils.h"
#include "applets/libbb/bb_copy.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_stat.h"

namespace {

// Operands never permute past the first one; the rules: at least one
// operand, -l and -s exclude each other, P r R a imply d (and more), -i and
// -n cancel each other.
inline constexpr char kCpOpts[] = "^+pdRfinlsLHarPvuTt:\0-1:l--s:s--l:Pd:rRd:Rd:apdR:i-n:n-i";
inline constexpr char kCpLong[] =
    "archive\0" "\0" "a"
    "force\0" "\0" "f"
    "interactive\0" "\0" "i"
    "no-clobber\0" "\0" "n"
    "link\0" "\0" "l"
    "dereference\0" "\0" "L"
    "no-dereference\0" "\0" "P"
    "recursive\0" "\0" "R"
    "symbolic-link\0" "\0" "s"
    "no-target-directory\0" "\0" "T"
    "target-directory\0" "\1" "t"
    "verbose\0" "\0" "v"
    "update\0" "\0" "u"
    "remove-destination\0" "\0" "\xff"
    "parents\0" "\0" "\xfe";

enum : uint32_t {
  CP_D = bb_opt_bit(kCpOpts, 'd'),
  CP_R = bb_opt_bit(kCpOpts, 'R'),
  CP_L = bb_opt_bit(kCpOpts, 'L'),
  CP_H = bb_opt_bit(kCpOpts, 'H'),
  CP_T = bb_opt_bit(kCpOpts, 'T'),
  CP_t = bb_opt_bit(kCpOpts, 't'),
  CP_PARENTS = CP_t << 2,  // the long-only options follow the letters
};
constexpr bool same_bit(uint32_t a, uint32_t b) { return a == b; }
static_assert(same_bit(CP_D, BB_COPY_FOLLOW) && same_bit(CP_R, BB_COPY_RECURSE) && same_bit(CP_H, BB_COPY_FOLLOW_TOP) &&
                  same_bit(bb_opt_bit(kCpOpts, 'v'), BB_COPY_VERBOSE) &&
                  same_bit(bb_opt_bit(kCpOpts, 'u'), BB_COPY_UPDATE) && same_bit(CP_PARENTS, BB_COPY_UNLINK_DEST),
              "the option bits are the copy flags");

// The path a source gets inside directory dest.
std::string target_in(const char *dest, const char *source, bool parents) {
  if (parents) return bb_concat_path_file(dest, source);
  char *copy = bb_xstrdup(source);
  std::string t = bb_concat_path_file(dest, bb_last_component_strip(copy));
  bb_free(copy);
  return t;
}

// --parents: the directories above the target are made first.
bool make_parents(const std::string &target) {
  size_t slash = target.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  return bb_make_directory(target.substr(0, slash).c_str(), -1, BB_MKDIR_PARENTS) == 0;
}

int kind_of(const char *path, bool follow) {
  int k = bb_path_kind(path, follow ? os_stat : os_lstat);
  if (k < 0) bb_perror_msg("can't stat '%s'", path);
  return k;
}

}  // namespace

int cp_main(int argc, char **argv) {
  (void)argc;
  char *target_dir = nullptr;
  bb_inode_reset();
  uint32_t opts = bb_getopt_flags_long(argv, kCpOpts, kCpLong, &target_dir);
  uint32_t flags = (opts & CP_L) ? (opts | CP_D) : (opts ^ CP_D);
  argv += optind;
  int n = 0;
  while (argv[n]) n++;
  bool parents = opts & CP_PARENTS;

  const char *dest;
  int sources;
  bool into = true;
  if (opts & CP_t) {
    dest = target_dir;
    sources = n;
  } else {
    if (n < 2) bb_show_usage();
    dest = argv[n - 1];
    sources = n - 1;
    if (n == 2) {
      int sk = kind_of(argv[0], flags & (BB_COPY_FOLLOW | BB_COPY_FOLLOW_TOP));
      int dk = sk < 0 ? -1 : kind_of(dest, true);
      if (sk < 0 || dk < 0) return 1;
      if ((opts & CP_T) && sk != 3 && dk == 3) bb_error_msg_and_die("'%s' is a directory", dest);
      if (parents && dk != 3) bb_simple_error_msg_and_die("with --parents, the destination must be a directory");
      if ((sk != 3 && dk != 3) || ((opts & CP_R) && sk == 3 && dk == 0) || (opts & CP_T)) into = false;
    } else if (opts & CP_T) {
      bb_show_usage();
    }
  }

  int status = 0;
  for (int i = 0; i < sources; i++) {
    std::string target = into ? target_in(dest, argv[i], parents) : dest;
    if (into && parents && !make_parents(target)) return 1;
    if (bb_copy_path(argv[i], target.c_str(), flags) < 0) status = 1;
  }
  return status;
}
