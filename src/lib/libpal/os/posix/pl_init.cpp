// Platform layer start and stop.
#include "libpal/os/posix/pl_init.h"

#include "liblog/log2.h"

static bool g_pl_started = false;
static bool g_pl_stopped = false;

int pl_init() {
  if (g_pl_started) return 0;
  g_pl_started = true;
  return 0;
}

int pl_exit() {
  if (!g_pl_started || g_pl_stopped) return 0;
  g_pl_stopped = true;
  log2_exit(nullptr);
  return 0;
}
