// Platform layer start and stop: process settings, signal handlers, the
// standard streams and the host facts at start; the thread-name registry, the
// logger and the streams at stop.
#include "libpal/os/posix/pl_init.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "liblog/log2.h"
#include "libpal/memory/mem_bytes.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_host.h"
#include "libpal/os/posix/os_thread_name.h"
#include "libpal/os/posix/pl_clock.h"
#include "libpal/os/posix/pl_limits.h"
#include "libpal/os/posix/pl_signal.h"
#include "libpal/string/str_bound.h"
#include "libpal/utils/pl_random.h"
#include "libpal/tframe/app.h"
#include "libpal/vfile/qxfile.h"

static bool g_pl_started = false;

uint64_t pl_host_id() {
  if (g_app.host_id == 0) g_app.host_id = os_get_hostid();  // the active MAC address as a 48-bit number
  return g_app.host_id;
}

void pl_host_info_init() {
  g_app.os_name = "freebsd";
  g_app.arch = "x86";
  g_app.os_id = 5;
  g_app.arch_id = 2;
  // The host id is read when first asked for (pl_host_id): listing the
  // interfaces at every start would cost each command its time.
  char name[APP_HOSTNAME_SIZE] = "";
  if (gethostname(name, sizeof name) != 0) name[0] = 0;
  name[sizeof name - 1] = 0;
  str_safecopy2(g_app.hostname, sizeof g_app.hostname,
                name[0] == 0 || strcmp(name, "(none)") == 0 ? "none" : name);
  g_app.boot_time = 0;
  g_app.start_time = (int64_t)time(nullptr);
  g_app.start_ms = os_mclock_ms();
  g_app.sig_exit = 1;
}

int pl_init() {
  if (g_pl_started) return 0;
  g_pl_started = true;
  PL_LOG(LOG_LV_VERB, "pal", "==>");
  const char *level = getenv("QX_LOG_LEVEL");
  if (level != nullptr) log2_set_level_str(nullptr, level);  // an unknown name keeps the level
  os_limits_init();
  srand((unsigned)time(nullptr));
  pl_xorshift32_seed((uint32_t)time(nullptr));
  os_panic_init();
  if (!os_socket_init_env()) PL_LOG(LOG_LV_ERR, "pal", "os_socket_init_env failed\n");
  mem_init();
  os_file_std_init();
  qxfile_init();
  pl_host_info_init();
  return 0;
}

int pl_exit() {
  if (!g_pl_started) return 0;
  g_pl_started = false;
  os_socket_exit_env();
  os_thread_name_exit();
  log2_exit(nullptr);
  qxfile_exit();  // every stream flushed and closed
  os_file_std_exit();
  log2_exit(nullptr);  // finds the logger closed
  return 0;
}

void os_exit(int status) {
  pl_exit();
  exit(status);
}
