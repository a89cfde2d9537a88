// The console output of the logger: each line on the standard error, in the
// colour of its level when the logger's colour flag is set.
#include <cstdio>

#include "liblog/log2_impl.h"
#include "libpal/os/posix/pl_color.h"

namespace {

int level_colour(int level) {
  switch (level) {
    case LOG_LV_CRIT: return OS_COLOR_BOLD_REVERSE_RED;
    case LOG_LV_ERR: return OS_COLOR_BOLD_RED;
    case LOG_LV_WARN: return OS_COLOR_BOLD_YELLOW;
    case LOG_LV_NOTI: return OS_COLOR_REVERSE_WHITE;
    case LOG_LV_DBG: return OS_COLOR_CYAN;
    case LOG_LV_VERB: return OS_COLOR_GREEN;
    default: return OS_COLOR_NONE;  // info and unknown levels are plain
  }
}

}  // namespace

int log_shell_write(log2_t *log, int level, const char *tag, const char *text, int len) {
  (void)tag, (void)len;
  log2_t *l = log2_get_ctx(log);
  os_color_puts(stderr, (l->flags & LOG_PF_COLOUR) ? level_colour(level) : OS_COLOR_NONE, text);
  fflush(stderr);
  return 0;
}
