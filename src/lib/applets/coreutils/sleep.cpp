// sleep: waits whole seconds given as one plain decimal number, or for ever
// for "inf..." and 4294967295; a stop signal ends it with the process.
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "applets/coreutils/coreutils.h"
#include "applets/libbb/bb_num.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_clock.h"
#include "libpal/tframe/app.h"

int sleep_main(int argc, char **argv) {
  (void)argc;
  argv++;
  if (*argv && strcmp(*argv, "--") == 0) argv++;
  if (*argv == nullptr) bb_show_usage();
  // A stop signal normally ends the process in its handler; should a handler
  // return after asking the program to stop, the wait must not go on.
  const volatile int *stop = &g_app.stop_flag;
  if (strncasecmp(*argv, "inf", 3) == 0) {
    os_sleep_sec(UINT64_MAX, stop);
    return 0;
  }
  uint32_t seconds = bb_xatou(*argv);  // only the first operand counts
  os_sleep_sec(seconds == UINT32_MAX ? UINT64_MAX : seconds, stop);
  return 0;
}
