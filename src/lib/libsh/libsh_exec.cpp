// From a line to handler calls: the line level (";" outside quotes, "#"
// pieces, repetition of the last line), the command level (alias, NAME=VALUE,
// argument vector) and the dispatch level (built-in table, then applets).
#include <cstring>
#include <new>

#include "liblog/log2.h"
#include "libpal/basic/verror.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_cmdline.h"
#include "libpal/string/str_tools.h"
#include "libpal/string/str_vector.h"
#include "libsh/libsh_alias.h"
#include "libsh/libsh_cmd.h"
#include "libsh/libsh_env.h"
#include "libsh/libsh_loop.h"

int exec_line(libsh_ctx *ctx, const char *line) {
  if (!libsh_is_started()) libsh_init(nullptr);  // a `lua` run stops the library
  size_t len = strlen(line);
  if (len > LIBSH_CMD_SIZE - 1) {
    // Refused whole: a cut command must never run in place of the given one.
    ctx->printf(ctx->conn, "command line too long: %u bytes, at most %d\n", (unsigned)len, LIBSH_CMD_SIZE - 1);
    ctx->flush(ctx->conn);  // a refused line ends like a command, so a reader waiting for its end goes on
    return -1;
  }
  char cmd[LIBSH_CMD_SIZE];
  memcpy(cmd, line, len + 1);
  str_trim(cmd);
  if (cmd[0] == 0) {
    if (ctx->last_cmd[0] == 0) {
      ctx->flush(ctx->conn);
      return 0;
    }
    memcpy(cmd, ctx->last_cmd, sizeof cmd);
  }
  str_vector_t pieces;
  str_vector_init(&pieces, STR_VEC_NO_EMPTY);
  if (str_split_esape(cmd, ";", "\"'", &pieces) != 0) {
    ctx->last_cmd[0] = 0;
    str_vector_exit(&pieces);
    ctx->flush(ctx->conn);
    return -1;
  }
  memcpy(ctx->last_cmd, cmd, sizeof cmd);
  int status = 0;
  for (uint32_t i = 0; i < pieces.count; i++) {
    char *piece = str_trim(pieces.data[i]);
    if (piece[0] == '#') {
      status = 0;
      continue;
    }
    status = exec_command2(ctx, piece);
    // After `exit` nothing more runs: the exit hook has shut the platform down.
    if (status < 0 || ctx->exit_flag) break;
  }
  str_vector_exit(&pieces);
  return status;
}

int exec_command2(libsh_ctx *ctx, const char *text) {
  char arg0[LIBSH_ARG0_SIZE];
  if (str_cmdline_get_arg0(text, arg0, sizeof arg0) < 0) arg0[0] = 0;
  char expanded[LIBSH_CMD_SIZE];
  if (const char *alias = arg0[0] ? alias_get(arg0) : nullptr) {
    if (str_cmdline_set_arg0(text, alias, expanded, sizeof expanded) < 0) {
      ctx->printf(ctx->conn, "command line too long after alias [%s]\n", arg0);
      return -1;
    }
    text = expanded;  // expanded once: the new first word is not looked up again
  }
  if (libsh_env_assign(text) == 0) return 0;

  int nargs = 0, nchars = 0;
  str_parse_cmdline(text, nullptr, nullptr, &nargs, &nchars);
  size_t vec_size = sizeof(char *) * (size_t)nargs;
  char **argv = static_cast<char **>(os_malloc(vec_size + (size_t)nchars));
  if (argv == nullptr) return -1;
  str_parse_cmdline(text, argv, reinterpret_cast<char *>(argv) + vec_size, &nargs, &nchars);
  PL_LOG(LOG_LV_VERB, "mish", "cmd=[%s] func=[%s]\n", text, arg0);
  int status = exec_command(ctx, nargs - 1, argv);
  ctx->flush(ctx->conn);
  os_free(argv);
  return status;
}

int exec_command(libsh_ctx *ctx, int argc, char **argv) {
  const char *name = argc > 0 && argv[0] ? argv[0] : "";
  if (libsh_cmd_fn proc = libsh_get_cmd_proc(name)) {
    pl_getopt_init(&ctx->getopt);
    try {
      return proc(ctx, argc, argv);
    } catch (const std::bad_alloc &) {
      PL_LOG(LOG_LV_ERR, "mish", "[%s] malloc failed\n", name);
      return VERR_NO_MEMORY;
    }
  }
  ctx->printf(ctx->conn, "command not found: [%s]\n", name);
  ctx->printf(ctx->conn, "Type `help` to learn how to use prompt\n");
  ctx->last_cmd[0] = 0;  // a line of blanks must not repeat it
  return VERR_NOT_IMPLEMENTED;
}
