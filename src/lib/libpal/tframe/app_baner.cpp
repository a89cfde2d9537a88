// The banner: "name-os-arch vVER (DATE) - TITLE" on the standard error, with
// the notice line under it, and optionally in the log.
#include <cstdio>

#include "libpal/os/posix/pl_host.h"
#include "libpal/tframe/app.h"
#include "liblog/log2.h"

static const char *or_empty(const char *s) { return s ? s : ""; }

void app_baner() {
  char line[APP_BANNER_SIZE];
  snprintf(line, sizeof line, "%s-%s-%s v%s (%s) - %s", or_empty(g_app.app_name), or_empty(g_app.os_name),
           or_empty(g_app.arch), or_empty(g_app.app_ver), or_empty(g_app.app_ver_date), or_empty(g_app.app_desc));
  if (g_app_opt.banner_log) {
    PL_LOG(LOG_LV_DBG, "pal", "%s\n", line);
    if (g_app_opt.banner_cmdline) {
      char info[1024];
      if (os_get_info(info, sizeof info) != 0) info[0] = 0;
      PL_LOG(LOG_LV_DBG | LOG_FLAG_BSV, "pal", "cmdline=[%s] os=[%s]\n", g_app.cmdline, info);
    }
  }
  fprintf(stderr, "%s\n", line);
  if (g_app.app_notice) fprintf(stderr, "%s\n", g_app.app_notice);
  fflush(stderr);
}
