// cat: copies each operand ("-" or none: the standard input) to descriptor 1
// in large blocks, reporting and skipping operands that fail.
#include <sys/stat.h>

#include "applets/coreutils/coreutils.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_fd.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_stat.h"

namespace {

// The stat record of a descriptor of the table, when its object has a
// system descriptor.
bool fd_stat(int fd, os_stat_t *st) {
  os_file_t *obj = os_fd_get(fd);
  int sys = obj ? os_file_get_fd(obj) : -1;
  return sys >= 0 && os_fstat(sys, st) == 0;
}

}  // namespace

int cat_main(int argc, char **argv) {
  (void)argc;
  bb_getopt_flags(argv, "u");  // -u: output is never buffered anyway
  argv += optind;
  static char dash[] = "-";
  static char *stdin_only[] = {dash, nullptr};
  if (*argv == nullptr) argv = stdin_only;
  int status = 0;
  // Copying a file onto its own end would never reach the end of input: an
  // input that is the output file is refused (a terminal or other character
  // device may well be both).
  os_stat_t out;
  bool out_is_file = fd_stat(1, &out) && !S_ISCHR(out.mode);
  for (; *argv; argv++) {
    int fd = bb_open_or_warn_stdin(*argv);
    if (fd < 0) {
      status = 1;
      continue;
    }
    os_stat_t in;
    if (out_is_file && fd_stat(fd, &in) && in.dev == out.dev && in.ino == out.ino) {
      bb_error_msg("%s: input file is output file", *argv);
      status = 1;
      if (fd != 0) os_fd_close(fd);
      continue;
    }
    if (bb_copy_fd_eof(fd, 1) < 0) status = 1;
    if (fd != 0) os_fd_close(fd);
  }
  return status;
}
