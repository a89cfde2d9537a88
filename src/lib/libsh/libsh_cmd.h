// The shell library's process-wide state: start and stop, the command table
// row, the application and built-in tables with their lookup, the prompt,
// the exit hook and the pipeline hooks.
//
// Uses: the platform layer (libpal), the logger, connections (libnet) and the
// line editor (liblinedit); the applets reach the shell only through the
// program's applet table (tests/lint/layers.txt).
// Errors: a built-in command writes its message through the session's printf
// (ctx->printf, so it reaches the session's connection) and returns -1; the
// library's own faults are logged under the tag "mish".
// Unit tests: tests/unit/libsh/ (tables, built-ins, completion) and
// tests/unit/libsh_loop/ (sessions and the read-eval loop).
#pragma once

#include "libpal/value/dvar.h"
#include "libpal/value/fvar.h"
#include "libpal/value/rvar.h"

struct libsh_ctx;
struct libsh_complete_ctx;

using libsh_cmd_fn = int (*)(libsh_ctx *ctx, int argc, char **argv);
using libsh_complete_fn = int (*)(libsh_complete_ctx *req);
using libsh_hook_fn = int (*)();

// One row of a command table; a table ends with a row whose name is null.
struct libsh_cmd_t {
  const char *name;
  libsh_cmd_fn proc;
  libsh_complete_fn complete;  // or null
  const char *desc;            // one-line help text
};

// Start-up settings; the first member is the prompt (null for ">").
struct libsh_conf_t {
  const char *prompt;
};

enum { LIBSH_PROMPT_SIZE = 32 };

// Starts the library once (later calls return 0); conf may be null, which
// keeps the prompt as it is.
int libsh_init(const libsh_conf_t *conf);
// Stops it; the prompt, the tables and the hooks stay. 0.
int libsh_exit();
int libsh_is_started();

int libsh_set_app_cmds(const libsh_cmd_t *table);
int libsh_set_exit_hook(libsh_hook_fn hook);
int libsh_set_system3_hooks(libsh_hook_fn before, libsh_hook_fn after);
libsh_hook_fn libsh_get_system3_before();
libsh_hook_fn libsh_get_system3_after();

// The row of a name: a built-in row wins over an application row; names are
// compared case-sensitively. Null when no row has it.
const libsh_cmd_t *libsh_find_cmd(const char *name);
libsh_cmd_fn libsh_get_cmd_proc(const char *name);
// The row's description, or "get cmd help failed".
const char *libsh_get_cmd_help(const char *name);
// The tables with their row counts (for listings).
const libsh_cmd_t *libsh_get_app_cmds(int *count);
const libsh_cmd_t *libsh_get_builtin_cmds(int *count);

// The registries of settable variables, show items and call items; null
// while the library is stopped.
dvar_mgr_t *libsh_get_dvar_mgr();
rvar_mgr_t *libsh_get_rvar_mgr();
fvar_mgr_t *libsh_get_fvar_mgr();
// Registration with the shell's managers: the manager's result (-1 while the
// library is stopped).
int libsh_dvar_add(dvar_t *var);
int libsh_rvar_add(rvar_t *var);
int libsh_fvar_add(fvar_t *var);
// dvar_mgr_set on the shell's variables (err: DVAR_ERR_SIZE bytes).
int libsh_dvar_set(const char *name, const char *value, char *err);
// dvar_mgr_json of the shell's variables: a new text, or null.
char *libsh_dvar_json();

// The prompt text, ">" when it is empty.
const char *libsh_get_prompt();

// Runs the exit hook when one is set and marks that it ran, so that a `-e`
// session knows to end the process rather than return. 0, or the hook's result.
int libsh_run_exit_hook();
int libsh_exit_hook_ran();
