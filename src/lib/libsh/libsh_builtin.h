// The built-in commands of the shell and their helpers: each handler takes
// (session, argc, argv), writes through the session's callbacks and returns
// the command's status.
#pragma once
#include <cstring>

#include "libsh/libsh_cmd.h"
#include "libsh/libsh_loop.h"

int libsh_cmd_show(libsh_ctx *ctx, int argc, char **argv);
int libsh_cmd_set(libsh_ctx *ctx, int argc, char **argv);
int libsh_cmd_call(libsh_ctx *ctx, int argc, char **argv);
int libsh_cmd_pwd(libsh_ctx *ctx, int argc, char **argv);
int libsh_cmd_alias(libsh_ctx *ctx, int argc, char **argv);
int libsh_cmd_unalias(libsh_ctx *ctx, int argc, char **argv);
int libsh_cmd_unset(libsh_ctx *ctx, int argc, char **argv);
int libsh_cmd_echo(libsh_ctx *ctx, int argc, char **argv);
int libsh_cmd_env(libsh_ctx *ctx, int argc, char **argv);
int libsh_cmd_source(libsh_ctx *ctx, int argc, char **argv);
int libsh_cmd_exit(libsh_ctx *ctx, int argc, char **argv);
int libsh_cmd_quit(libsh_ctx *ctx, int argc, char **argv);
int libsh_cmd_help(libsh_ctx *ctx, int argc, char **argv);
// In no table: cd [directory], and the change itself (OLDPWD kept in the
// private environment).
int libsh_cmd_cd(libsh_ctx *ctx, int argc, char **argv);
int libsh_chdir(libsh_ctx *ctx, const char *dir);

// Runs the lines of a file as command lines; 0, or -1 when it cannot be opened.
int libsh_source_file(libsh_ctx *ctx, const char *path);

// The show items info, memory, llog and dvar, registered at library start.
int libsh_show_init();
// The call items kill, null, thread_except, stack_over and tlog, registered
// at library start.
int libsh_call_init();

// Completion of the arguments of show, set and call.
int libsh_show_complete(libsh_complete_ctx *req);
int libsh_set_complete(libsh_complete_ctx *req);
int libsh_call_complete(libsh_complete_ctx *req);

// Writes a whole text through the session (no 8192-byte cut); null writes nothing.
inline int libsh_put(libsh_ctx *ctx, const char *text) {
  return text ? ctx->write(ctx->conn, text, (int)strlen(text)) : 0;
}
// Writes "%s\n%s": the command's description, then text (null: nothing).
int libsh_put_usage(libsh_ctx *ctx, const char *name, const char *text);
// Scans the options of "h" with the session's scanner: true when -h was
// given. Unknown options are reported by the scanner and ignored.
bool libsh_opt_help(libsh_ctx *ctx, int argc, char **argv);
