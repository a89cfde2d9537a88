// The program's options: applet mode when the first argument is no option,
// else "c:e:o:l:vh" with the `-e` commands run as they are met.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "app_main.h"
#include "libsh/libsh_env.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_env.h"
#include "libpal/tframe/app.h"
#include "liblog/log2.h"
#include "libsh/libsh_loop.h"

static const char kUsage[] =
    "Usage: qxsh [opt] [arguments] ...\n"
    "\t-e [\"cmd;...\"] execute string 'cmd'\n"
    "\t-c [config_file]  set config file\n"
    "\t-o [log_file]     set output log file\n"
    "\t-l [log_level] set log level: verb, dbg, info, warn, err\n"
    "\t-v show version\n"
    "\t-h display this help\n";

[[noreturn]] static void usage_exit(int status) {
  app_baner();
  fputs(kUsage, stderr);
  fflush(stderr);
  exit(status);
}

static void opt_keep(char **slot, const char *value) {
  os_free(*slot);
  *slot = os_strdup(value);
}

// Runs one command given as arguments, then ends the process with its
// status. The logger's settings come from the environment in this mode only,
// and the variables are removed so the applet and its children do not see them.
[[noreturn]] static void applet_mode(int argc, char **argv) {
  if (const char *conf = os_getenv("QX_LOG_CONF")) {
    PL_LOG(LOG_LV_DBG, "tag", "log_conf=[%s]", conf);
    log2_init_file(conf, nullptr);
    os_unsetenv("QX_LOG_CONF");
    libsh_unsetenv("QX_LOG_CONF");  // the shell's copy was taken at start
  }
  if (const char *file = os_getenv("QX_LOG_FILE")) {
    PL_LOG(LOG_LV_DBG, "tag", "log_file=[%s]", file);
    log2_set_file(nullptr, file);
    os_unsetenv("QX_LOG_FILE");
    libsh_unsetenv("QX_LOG_FILE");
  }
  app_applet_log_init(argv[0]);
  int status = libsh_out_status(libsh_exec_argv(argc, argv) & 0xff);
  app_exit();
  exit(status);
}

int app_opt_get(int argc, char **argv) {
  if (argc > 1 && argv[1][0] != '-') applet_mode(argc - 1, argv + 1);

  // The scan runs over a view of the arguments. A `-e` string may run
  // applets, which reset the shared scanner; after a `quit` in it the scan
  // starts afresh over the arguments not yet seen.
  std::vector<char *> view(argv, argv + argc);
  view.push_back(nullptr);
  optind = 0;
  int c;
  while ((c = getopt((int)view.size() - 1, view.data(), "+c:e:o:l:vh")) != -1) {
    switch (c) {
      case 'c': opt_keep(&g_app_opt.conf_file, optarg); break;
      case 'o': opt_keep(&g_app_opt.log_file, optarg); break;
      case 'l':
        log2_set_level_str(nullptr, optarg);
        opt_keep(&g_app_opt.log_level, optarg);
        break;
      case 'e': {
        PL_LOG(LOG_LV_DBG, "tag", "cmd=[%s]", optarg);
        if (g_app_opt.conf_file != nullptr) log2_init_file(g_app_opt.conf_file, nullptr);
        const char *cmds = optarg;
        int next = optind;
        libsh_run_string(cmds);  // returns only after `quit`
        view.erase(view.begin() + 1, view.begin() + next);
        optind = 0;
        break;
      }
      case 'v':
        printf("%s\n", g_app.app_ver);
        exit(libsh_out_status(0));
      case 'h': usage_exit(0);
      default: usage_exit(1);
    }
  }
  return 0;
}
