// The settable variable "log.level" over the default logger's level.
#include "libpal/value/dvar_log.h"

#include "liblog/log2.h"
#include "libpal/string/str_bound.h"

namespace {

int level_get(char *buf, size_t size) {
  return str_safecopy2(buf, size, log2_get_level_str(nullptr)) == 0 ? 0 : -1;
}

int level_set(const char *value, char *err) {
  if (log2_set_level_str(nullptr, value) == 0) return 0;
  str_sprintf_s2(err, DVAR_ERR_SIZE, "invalid param [%s]\n", value ? value : "");
  return -1;
}

dvar_t g_log_level_var;

}  // namespace

// The record lives for the process; each new manager gets it again, since a
// manager and its registrations end with the shell library's stop.
int log2_reg_dvar(dvar_mgr_t *mgr) {
  g_log_level_var.name = "log.level";
  g_log_level_var.kind = DVAR_KIND_ENUM;
  g_log_level_var.range = log_level_list();
  g_log_level_var.desc = "Set log output level";
  g_log_level_var.set = level_set;
  g_log_level_var.get = level_get;
  return dvar_mgr_add(mgr, &g_log_level_var);
}
