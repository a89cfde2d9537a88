// rmdir: removes empty directories, with -p their parents after them, and can
// pass over directories that are not empty.
#include <cerrno>
#include <cstring>
#include <libgen.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "applets/fileutils/fileutils.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

inline constexpr char kRmdirOpts[] = "+pv";
inline constexpr char kRmdirLong[] =
    "parents\0" "\0" "p"
    "verbose\0" "\0" "v"
    "ignore-fail-on-non-empty\0" "\0" "\xff";

enum : uint32_t {
  RMDIR_P = bb_opt_bit(kRmdirOpts, 'p'),
  RMDIR_V = bb_opt_bit(kRmdirOpts, 'v'),
  RMDIR_IGNORE = RMDIR_V << 1,  // the long-only option follows the letters
};

// The system's dirname works in place: it gets a copy.
std::string parent_of(const std::string &path) {
  std::vector<char> buf(path.begin(), path.end());
  buf.push_back('\0');
  return dirname(buf.data());
}

}  // namespace

int rmdir_main(int argc, char **argv) {
  (void)argc;
  uint32_t opts = bb_getopt_flags_long(argv, kRmdirOpts, kRmdirLong);
  argv += optind;
  if (*argv == nullptr) bb_show_usage();
  int status = 0;
  for (; *argv; argv++) {
    std::string path = *argv;
    for (;;) {
      if (opts & RMDIR_V) qx_fprintf(qx_stdout, "rmdir: removing directory, '%s'\n", path.c_str());
      if (rmdir(path.c_str()) != 0) {
        // Some file systems say EEXIST for a directory that is not empty.
        bool not_empty = errno == ENOTEMPTY || errno == EEXIST;
        if (!(not_empty && (opts & RMDIR_IGNORE))) {
          bb_perror_msg("'%s'", path.c_str());
          status = 1;
        }
        break;
      }
      if (!(opts & RMDIR_P)) break;
      std::string up = parent_of(path);
      if (up == "." || up == path) break;
      path = up;
    }
  }
  return status;
}
