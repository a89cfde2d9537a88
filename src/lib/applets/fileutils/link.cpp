// link: one hard link, named by the second operand, to the file named by the
// first; exactly two operands.
#include <fcntl.h>
#include <unistd.h>

#include "applets/fileutils/fileutils.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/libbb.h"

int link_main(int argc, char **argv) {
  (void)argc;
  bb_getopt_flags(argv, "^+\0=2");
  argv += optind;
  if (linkat(AT_FDCWD, argv[0], AT_FDCWD, argv[1], 0) != 0)
    bb_perror_msg_and_die("can't create %slink '%s' to '%s'", "hard", argv[1], argv[0]);
  return 0;
}
