// Ending a failed assertion: the crash signal hands over to the crash handler,
// which writes its report and ends the process with status 254.
#include <execinfo.h>
#include <csignal>
#include <unistd.h>

#include "libpal/basic/pl_assert.h"

void pl_crash() {
  raise(SIGSEGV);
  _exit(254);  // only reached when SIGSEGV is blocked or ignored
}

void pl_dump_stack() {
  void *frames[64];
  int n = backtrace(frames, 64);
  backtrace_symbols_fd(frames, n, STDERR_FILENO);
}
