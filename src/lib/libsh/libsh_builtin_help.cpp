// The commands that end sessions, exit and quit, and help, which lists the
// commands or shows one command's usage.
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_cmdline.h"
#include "libsh/libsh_builtin.h"

// "-h" shows the usage and ends nothing, so that `help exit` is safe.
static bool session_cmd_help(libsh_ctx *ctx, int argc, char **argv) {
  if (argc < 2 || strcmp(argv[1], "-h") != 0) return false;
  ctx->printf(ctx->conn, "%s\n%s\n\t-h Display this help\n", argv[0], libsh_get_cmd_help(argv[0]));
  return true;
}

int libsh_cmd_exit(libsh_ctx *ctx, int argc, char **argv) {
  if (session_cmd_help(ctx, argc, argv)) return 0;
  ctx->flush(ctx->conn);
  libsh_run_exit_hook();
  ctx->exit_flag = 1;
  return 0;
}

int libsh_cmd_quit(libsh_ctx *ctx, int argc, char **argv) {
  if (session_cmd_help(ctx, argc, argv)) return 0;
  ctx->flush(ctx->conn);
  ctx->exit_flag = 1;
  return 0;
}

static void list_rows(libsh_ctx *ctx, const libsh_cmd_t *rows, int count) {
  for (int i = 0; rows != nullptr && i < count; i++)
    ctx->printf(ctx->conn, "%-10s\t%s\n", rows[i].name, rows[i].desc ? rows[i].desc : "");
}

int libsh_cmd_help(libsh_ctx *ctx, int argc, char **argv) {
  if (argc >= 2) {
    if (libsh_cmd_fn proc = libsh_get_cmd_proc(argv[1])) {
      // The command's own usage: its handler with the vector (name, "-h").
      char *line = nullptr;
      if (os_asprintf(&line, "%s -h", argv[1]) < 0) return 1;
      int nargs = 0, nchars = 0;
      str_parse_cmdline(line, nullptr, nullptr, &nargs, &nchars);
      size_t vec = sizeof(char *) * (size_t)nargs;
      char **v = static_cast<char **>(os_malloc(vec + (size_t)nchars));
      if (v == nullptr) {
        os_free(line);
        return 1;
      }
      str_parse_cmdline(line, v, reinterpret_cast<char *>(v) + vec, &nargs, &nchars);
      os_free(line);
      pl_getopt_init(&ctx->getopt);
      proc(ctx, nargs - 1, v);
      os_free(v);
      return 0;
    }
  }
  int n = 0;
  const libsh_cmd_t *app = libsh_get_app_cmds(&n);
  list_rows(ctx, app, n);
  const libsh_cmd_t *own = libsh_get_builtin_cmds(&n);
  list_rows(ctx, own, n);
  ctx->printf(ctx->conn, "\nFor more information, type 'help command' for each command.\n");
  ctx->printf(ctx->conn, "e.g. help pwd\n");
  return 0;
}
