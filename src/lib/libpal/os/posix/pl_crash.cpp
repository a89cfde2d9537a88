// Ending a failed assertion: SIGSEGV hands over to the crash handler, which
// writes its report and ends the process with status 254.
#include <unistd.h>

#include <csignal>

#include "libpal/basic/pl_assert.h"

void pl_crash() {
  raise(SIGSEGV);
  // Back here only when the handler left the process to the default action
  // (core dumps enabled), or when SIGSEGV is blocked or ignored.
  signal(SIGSEGV, SIG_DFL);
  raise(SIGSEGV);
  _exit(254);
}

// This platform carries no stack information in its builds.
void pl_dump_stack() { PL_LOG(LOG_LV_ERR, "pal", "[%s]\n", "release no stack info"); }
