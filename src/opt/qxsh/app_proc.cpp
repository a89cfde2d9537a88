// The frame's callbacks for this program: pre-initialisation, the
// configuration hook, the exit callback and the stop handling.
#include <cstdlib>
#include <cstring>

#include "app_main.h"
#include "applets/libbb/libbb.h"
#include "libnet/net_conn.h"
#include "libpal/os/posix/pl_init.h"
#include "libpal/tframe/app.h"
#include "libpal/vfile/qxfile.h"
#include "liblog/log2.h"

void app_pre_init_proc() {
  pl_init();
  applets_init();
  qxfile_set_rw_bsize(0x200000);  // 2 MiB stream buffers
  static const libsh_conf_t conf = {">"};
  libsh_init(&conf);
  libsh_set_app_cmds(app_cmds);
  libsh_set_exit_hook(app_exit);
  libsh_set_system3_hooks(applets_system3_before, applets_system3_after);
}

int app_conf_load_proc(const char *conf_path) {
  (void)conf_path;
  return 0;
}

void app_exit_proc() {
  libsh_exit();
  net_exit();
  applets_exit();
}

int app_stop_server() {
  PL_LOG(LOG_LV_DBG, "tag", "==>\n");
  if (g_app.stop_flag == 0) g_app.stop_flag = 1;
  return 0;
}

void app_sig_stop_handler(int signo) {
  (void)signo;
  PL_LOG(LOG_LV_DBG, "tag", "stop_server ==>\n");
  app_stop_server();
  exit(0);
}

// The applets that talk to the user through the log get the console output.
void app_applet_log_init(const char *name) {
  static const char *const kConsoleApplets[] = {"lua", "crond"};
  for (const char *a : kConsoleApplets)
    if (name != nullptr && strcmp(name, a) == 0) {
      int on = 1;
      log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &on, sizeof on);
      return;
    }
}
