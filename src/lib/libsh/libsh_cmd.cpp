// The shell library's start and stop, its command tables and their lookup.
#include "libsh/libsh_cmd.h"

#include <cstring>

#include "liblinedit/linedit.h"
#include "liblog/log2.h"
#include "libpal/string/str_bound.h"
#include "libsh/libsh_env.h"

// The library's own commands; rows come with the built-in commands.
static const libsh_cmd_t g_libsh_cmds[] = {
    {nullptr, nullptr, nullptr, nullptr},
};
static constexpr int kBuiltinCount = sizeof g_libsh_cmds / sizeof g_libsh_cmds[0] - 1;

static struct {
  bool started;
  char prompt[LIBSH_PROMPT_SIZE];
  const libsh_cmd_t *app_cmds;
  int app_count;
  libsh_hook_fn exit_hook;
  bool exit_hook_ran;
  libsh_hook_fn system3_before;
  libsh_hook_fn system3_after;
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
  linedit_prompt_color_set(131);  // bright green
  return 0;
}

int libsh_exit() {
  PL_LOG(LOG_LV_DBG, "mish", "==>\n");
  if (!g_sh.started) return 0;
  g_sh.started = false;
  free_envv();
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
  const libsh_cmd_t *own = find_row(g_libsh_cmds, kBuiltinCount, name);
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
  if (count) *count = kBuiltinCount;
  return g_libsh_cmds;
}

const char *libsh_get_prompt() { return g_sh.prompt[0] ? g_sh.prompt : ">"; }

int libsh_run_exit_hook() {
  g_sh.exit_hook_ran = true;
  return g_sh.exit_hook ? g_sh.exit_hook() : 0;
}

int libsh_exit_hook_ran() { return g_sh.exit_hook_ran; }
