// cat: copies each operand ("-" or none: the standard input) to descriptor 1
// in large blocks, reporting and skipping operands that fail.
#include <unistd.h>

#include "applets/coreutils/coreutils.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "libpal/os/posix/os_fd.h"

int cat_main(int argc, char **argv) {
  (void)argc;
  bb_getopt_flags(argv, "u");  // -u: output is never buffered anyway
  argv += optind;
  static char dash[] = "-";
  static char *stdin_only[] = {dash, nullptr};
  if (*argv == nullptr) argv = stdin_only;
  int status = 0;
  for (; *argv; argv++) {
    int fd = bb_open_or_warn_stdin(*argv);
    if (fd < 0) {
      status = 1;
      continue;
    }
    if (bb_copy_fd_eof(fd, 1) < 0) status = 1;
    if (fd != 0) os_fd_close(fd);
  }
  return status;
}
