// The shell library's start and stop, its built-in table, the command lookup
// and the registries of settable variables, show items and call items.
#include "libsh/libsh_cmd.h"

#include <cstring>

#include "liblinedit/linedit.h"
#include "liblog/log2.h"
#include "libpal/string/str_bound.h"
#include "libpal/value/dvar_log.h"
#include "libsh/libsh_alias.h"
#include "libsh/libsh_builtin.h"
#include "libsh/libsh_complete.h"
#include "libsh/libsh_env.h"

// The library's own commands, in the order help lists them.
static const libsh_cmd_t g_libsh_cmds[] = {
    {"show", libsh_cmd_show, libsh_show_complete, "Show the status of the program"},
    {"set", libsh_cmd_set, libsh_set_complete, "Set public options"},
    {"call", libsh_cmd_call, libsh_call_complete, "call application commands"},
    {"pwd", libsh_cmd_pwd, nullptr, "Print working directory"},
    {"alias", libsh_cmd_alias, nullptr, "Define or display alias"},
    {"unalias", libsh_cmd_unalias, nullptr, "Delete the alias set by alias"},
    {"unset", libsh_cmd_unset, nullptr, "Cancel environment variable"},
    {"echo", libsh_cmd_echo, nullptr, "Echo the STRING(s) to output"},
    {"env", libsh_cmd_env, nullptr, "Display all variables"},
    {"source", libsh_cmd_source, nullptr, "Exec commands from file"},
    // The pipeline commands system2 and system3 take their place here.
    {"exit", libsh_cmd_exit, nullptr, "Exit the service program"},
    {"quit", libsh_cmd_quit, nullptr, "Quit the current session"},
    {"help", libsh_cmd_help, nullptr, "Display this text"},
    {"?", libsh_cmd_help, nullptr, "Synonym for `help'"},
    {nullptr, nullptr, nullptr, nullptr},
};

static struct {
  bool started;
  char prompt[LIBSH_PROMPT_SIZE];
  const libsh_cmd_t *app_cmds;
  int app_count;
  int builtin_count;
  libsh_hook_fn exit_hook;
  bool exit_hook_ran;
  libsh_hook_fn system3_before;
  libsh_hook_fn system3_after;
  dvar_mgr_t *dvars;
  rvar_mgr_t *rvars;
  fvar_mgr_t *fvars;
} g_sh;

static int count_rows(const libsh_cmd_t *t) {
  int n = 0;
  while (t != nullptr && t[n].name != nullptr) n++;
  return n;
}

int libsh_init(const libsh_conf_t *conf) {
  PL_LOG(LOG_LV_VERB, "mish", "==>\n");
  if (g_sh.started) return 0;
  g_sh.started = true;
  if (conf != nullptr) str_safecopy2(g_sh.prompt, sizeof g_sh.prompt, conf->prompt ? conf->prompt : ">");
  init_envv();
  linedit_completion_register(libsh_completion_proc);
  linedit_prompt_color_set(131);  // bright green
  alias_init();
  g_sh.builtin_count = count_rows(g_libsh_cmds);
  // A crit message ends the process: the shell cannot run without its registries.
  if ((g_sh.dvars = dvar_mgr_init()) == nullptr) PL_LOG(LOG_LV_CRIT, "mish", "malloc failed\n");
  log2_reg_dvar(g_sh.dvars);
  if ((g_sh.rvars = rvar_mgr_init()) == nullptr) PL_LOG(LOG_LV_CRIT, "mish", "malloc failed\n");
  if ((g_sh.fvars = fvar_mgr_init()) == nullptr) PL_LOG(LOG_LV_CRIT, "mish", "malloc failed\n");
  libsh_show_init();
  return 0;
}

int libsh_exit() {
  PL_LOG(LOG_LV_DBG, "mish", "==>\n");
  if (!g_sh.started) return 0;
  g_sh.started = false;
  alias_exit();
  free_envv();
  dvar_mgr_exit(g_sh.dvars);
  rvar_mgr_exit(g_sh.rvars);
  fvar_mgr_exit(g_sh.fvars);
  g_sh.dvars = nullptr;
  g_sh.rvars = nullptr;
  g_sh.fvars = nullptr;
  return 0;
}

int libsh_is_started() { return g_sh.started; }

int libsh_set_app_cmds(const libsh_cmd_t *table) {
  g_sh.app_cmds = table;
  g_sh.app_count = count_rows(table);
  return 0;
}

int libsh_set_exit_hook(libsh_hook_fn hook) {
  g_sh.exit_hook = hook;
  return 0;
}

int libsh_set_system3_hooks(libsh_hook_fn before, libsh_hook_fn after) {
  g_sh.system3_before = before;
  g_sh.system3_after = after;
  return 0;
}

libsh_hook_fn libsh_get_system3_before() { return g_sh.system3_before; }
libsh_hook_fn libsh_get_system3_after() { return g_sh.system3_after; }

static const libsh_cmd_t *find_row(const libsh_cmd_t *t, int count, const char *name) {
  for (int i = 0; t != nullptr && i < count; i++)
    if (strcmp(t[i].name, name) == 0) return &t[i];
  return nullptr;
}

const libsh_cmd_t *libsh_find_cmd(const char *name) {
  if (name == nullptr) return nullptr;
  const libsh_cmd_t *app = find_row(g_sh.app_cmds, g_sh.app_count, name);
  const libsh_cmd_t *own = find_row(g_libsh_cmds, count_rows(g_libsh_cmds), name);
  return own ? own : app;
}

libsh_cmd_fn libsh_get_cmd_proc(const char *name) {
  const libsh_cmd_t *row = libsh_find_cmd(name);
  return row ? row->proc : nullptr;
}

const char *libsh_get_cmd_help(const char *name) {
  const libsh_cmd_t *row = libsh_find_cmd(name);
  if (row == nullptr) return "get cmd help failed";
  return row->desc ? row->desc : "";
}

const libsh_cmd_t *libsh_get_app_cmds(int *count) {
  if (count) *count = g_sh.app_count;
  return g_sh.app_cmds;
}

const libsh_cmd_t *libsh_get_builtin_cmds(int *count) {
  if (count) *count = count_rows(g_libsh_cmds);
  return g_libsh_cmds;
}

dvar_mgr_t *libsh_get_dvar_mgr() { return g_sh.dvars; }
rvar_mgr_t *libsh_get_rvar_mgr() { return g_sh.rvars; }
fvar_mgr_t *libsh_get_fvar_mgr() { return g_sh.fvars; }

int libsh_dvar_add(dvar_t *var) { return g_sh.dvars ? dvar_mgr_add(g_sh.dvars, var) : -1; }
int libsh_rvar_add(rvar_t *var) { return g_sh.rvars ? rvar_mgr_add(g_sh.rvars, var) : -1; }
int libsh_fvar_add(fvar_t *var) { return g_sh.fvars ? fvar_mgr_add(g_sh.fvars, var) : -1; }

int libsh_dvar_set(const char *name, const char *value, char *err) {
  return dvar_mgr_set(g_sh.dvars, name, value, err);
}

char *libsh_dvar_json() { return g_sh.dvars ? dvar_mgr_json(g_sh.dvars) : nullptr; }

const char *libsh_get_prompt() { return g_sh.prompt[0] ? g_sh.prompt : ">"; }

int libsh_run_exit_hook() {
  g_sh.exit_hook_ran = true;
  return g_sh.exit_hook ? g_sh.exit_hook() : 0;
}

int libsh_exit_hook_ran() { return g_sh.exit_hook_ran; }
