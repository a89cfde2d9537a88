// The application frame's stages: app_init (platform start, start facts,
// options), app_opt_set (directory, log defaults, configuration, banner) and
// app_exit (exit callback, option block, platform stop).
#include "libpal/tframe/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_env.h"
#include "libpal/os/posix/os_exe.h"
#include "libpal/os/posix/os_thread_name.h"
#include "libpal/os/posix/os_wrap.h"
#include "libpal/os/posix/pl_init.h"
#include "libpal/string/path_build.h"
#include "libpal/string/str_cmdline.h"
#include "libpal/string/str_time.h"
#include "liblog/log2.h"

app_t g_app;
app_opt_t g_app_opt;

// "proc_start_time" holds the local start time as 14 digits, "pid" the
// process id, so that child processes and scripts can read them.
static void app_set_start_env() {
  char now[32];
  os_setenv("proc_start_time", os_get_time_type(OS_TIME_DIGITS, now, sizeof now) ? now : "", 1);
  os_setenvf("pid", "%u", (unsigned)getpid());
}

int app_init(int argc, char **argv) {
  pl_init();
  os_thread_name_set("main");
  app_set_start_env();
  if (g_app.pre_init_proc) g_app.pre_init_proc();
  if (argv != nullptr) str_argv_to_cmdline(argc, argv, g_app.cmdline, sizeof g_app.cmdline);
  if (g_app.opt_proc == nullptr) return 0;
  g_app.opt_proc(argc, argv);
  return app_opt_set();
}

int app_opt_set() {
  PL_ASSERT_TAG("pal", g_app.app_name != nullptr, "g_app.app_name!=NULL");
  PL_ASSERT_TAG("pal", g_app.app_desc != nullptr, "g_app.app_desc!=NULL");
  PL_ASSERT_TAG("pal", g_app.app_ver != nullptr, "g_app.app_ver!=NULL");
  PL_ASSERT_TAG("pal", g_app.app_ver_date != nullptr, "g_app.app_ver_date!=NULL");

  char exe_dir[PL_MAX_PATH] = "";
  os_exe_get_dir(exe_dir, sizeof exe_dir);
  if (g_app_opt.chdir_exe_dir && os_chdir(exe_dir) != 0)
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "os_chdir(%s) error: ", exe_dir);

  log2_ioctl(nullptr, LOG_CTL_LEVEL_STR, "info", 0);
  log2_ioctl(nullptr, LOG_CTL_FLAGS_STR, "time|tid|func", 0);

  if (g_app_opt.conf_file == nullptr || g_app_opt.conf_file[0] == 0) {
    PL_ASSERT_TAG("pal", g_app.app_conf_file != nullptr, "g_app.app_conf_file!=NULL");
    char path[PL_MAX_PATH];
    path_build2(path, sizeof path, exe_dir, g_app.app_conf_file);
    os_free(g_app_opt.conf_file);
    g_app_opt.conf_file = os_strdup(path);
  }
  // The logger reads its section first, so a -o file wins over one named there.
  if (g_app_opt.conf_file != nullptr) log2_init_file(g_app_opt.conf_file, nullptr);
  if (g_app_opt.log_file != nullptr) log2_set_file(nullptr, g_app_opt.log_file);
  if (g_app_opt.log_level != nullptr) log2_set_level_str(nullptr, g_app_opt.log_level);

  if (g_app_opt.conf_file == nullptr || os_access(g_app_opt.conf_file, F_OK) != 0) {
    PL_LOG(LOG_LV_VERB, "pal", "Load default %s\n", g_app.app_conf_file);
    os_free(g_app_opt.conf_file);
    g_app_opt.conf_file = os_strdup(g_app.app_conf_file);
  }
  if (g_app.conf_load_proc) g_app.conf_load_proc(g_app_opt.conf_file);
  app_baner();

  if (g_app.pre_run_proc) g_app.pre_run_proc();
  if (g_app.init_check_proc && g_app.init_check_proc() < 0) exit(1);
  if (g_app_opt.root_required && geteuid() != 0)
    PL_LOG(LOG_LV_WARN, "pal", "%s privileges are required to run the program\n", "root");
  return 0;
}

int app_exit() {
  if (void (*proc)() = g_app.exit_proc) {
    g_app.exit_proc = nullptr;  // cleared first: the callback runs once even if it re-enters
    proc();
  }
  os_free(g_app_opt.conf_file);
  os_free(g_app_opt.log_file);
  os_free(g_app_opt.log_level);
  memset(&g_app_opt, 0, sizeof g_app_opt);
  os_thread_name_del();
  pl_exit();
  return 0;
}
