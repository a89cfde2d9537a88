// rm: removes each operand through the shared removal engine; "." and ".."
// as a last path component are refused.
#include <cstring>

#include "applets/fileutils/fileutils.h"
#include "applets/libbb/bb_copy.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/libbb.h"

namespace {

// -f and -i cancel each other; the later one wins.
inline constexpr char kRmOpts[] = "^+fiRrv\0f-i:i-f";
enum : uint32_t {
  RM_F = bb_opt_bit(kRmOpts, 'f'),
  RM_I = bb_opt_bit(kRmOpts, 'i'),
  RM_R = bb_opt_bit(kRmOpts, 'R') | bb_opt_bit(kRmOpts, 'r'),
  RM_V = bb_opt_bit(kRmOpts, 'v'),
};

bool dot_or_dotdot(const char *path) {
  char *copy = bb_xstrdup(path);
  const char *base = bb_last_component_strip(copy);
  bool dots = strcmp(base, ".") == 0 || strcmp(base, "..") == 0;
  bb_free(copy);
  return dots;
}

}  // namespace

int rm_main(int argc, char **argv) {
  (void)argc;
  uint32_t opts = bb_getopt_flags(argv, kRmOpts);
  uint32_t flags = 0;
  if (opts & RM_F) flags |= BB_COPY_FORCE;
  if (opts & RM_I) flags |= BB_COPY_INTERACTIVE;
  if (opts & RM_R) flags |= BB_COPY_RECURSE;
  if (opts & RM_V) flags |= BB_COPY_VERBOSE;
  argv += optind;
  if (*argv == nullptr) {
    if (opts & RM_F) return 0;
    bb_show_usage();
  }
  int status = 0;
  for (; *argv; argv++) {
    if (dot_or_dotdot(*argv)) {
      bb_simple_error_msg("can't remove '.' or '..'");
      status = 1;
    } else if (bb_remove_path(*argv, flags) < 0) {
      status = 1;
    }
  }
  return status;
}
