// The read-eval loop: a session context over a connection, reading lines
// from the line editor, a connection or the fields of a `-e` string, and the
// entry points of the interactive, `-e` and applet runs.
#include "libsh/libsh_loop.h"

#include <cstdlib>
#include <cstring>

#include "liblog/log2.h"
#include "libpal/os/posix/os_clock.h"
#include "libpal/string/str_tools.h"
#include "libsh/libsh_cmd.h"

// The `-e` string and the number of its next field live for the process, so
// a second session goes on with the next field.
static const char *g_cmd_str;
static int g_cmd_field;
// Where field g_cmd_field starts, or null past the last field: each field is
// taken from there, so the string is read once however many fields it has.
static const char *g_cmd_next;

static void cmd_str_set(const char *text) {
  g_cmd_str = text;
  g_cmd_field = 0;
  g_cmd_next = text;
}

// The next field of the `-e` string into buf, as libsh_get_field gives
// field g_cmd_field, and the counter moves on.
static int cmd_str_next(char *buf, int size) {
  if (size > 0) buf[0] = 0;
  const char *p = g_cmd_next;
  if (p == nullptr) return -1;
  size_t len = strcspn(p, ";");
  g_cmd_next = p[len] == ';' ? p + len + 1 : nullptr;
  g_cmd_field++;
  if ((int)len >= size) return (int)len;
  memcpy(buf, p, len);
  buf[len] = 0;
  return (int)len;
}

int libsh_loop_ctx_init(libsh_ctx *ctx, net_conn_t *conn, int mode, void *handle) {
  ctx->mode = mode;
  conn->read_timeout = 1000;
  conn->handle = handle;
  switch (mode) {
    case STDIO_MODE: conn->type = NET_STDIO_TYPE; break;
    case NET_MODE: conn->type = NET_TCP_TYPE; break;
    case PIPE_MODE: conn->type = NET_PIPE_SRV_TYPE; break;
    default: PL_LOG(LOG_LV_ERR, "mish", "mode=%d invalid\n", mode); return -1;
  }
  ctx->exit_flag = 0;
  ctx->printf = libsh_printf;
  ctx->write = libsh_write;
  ctx->flush = libsh_flush;
  ctx->conn = conn;
  if (mode == STDIO_MODE && g_cmd_str == nullptr) {
    os_sleep_ms(300);
    libsh_printf(conn, "\nType `help` to learn how to use prompt\n");
  }
  return 0;
}

// The loop's end of a `-e` string: the exit hook, then the process ends.
[[noreturn]] static void cmd_str_end(int status) {
  libsh_run_exit_hook();
  exit(libsh_out_status(status));
}

static const char *mode_text(int mode) {
  switch (mode) {
    case STDIO_MODE: return "STDIO_MODE ==>\n";
    case NET_MODE: return "NET_MODE ==>\n";
    case PIPE_MODE: return "PIPE_MODE ==>\n";
    default: return nullptr;
  }
}

// Reads the next line into buf (LIBSH_LINE_SIZE bytes); the reader's result.
static int loop_read(libsh_ctx *ctx, char *buf) {
  const int room = LIBSH_LINE_SIZE - 1;
  if (ctx->mode != STDIO_MODE) {
    // An empty line reads as 1: a truly empty line runs nothing, as on the
    // terminal. On a pipe 0 is only the end of the client's data (it reads 0
    // for ever once the client has gone), which ends the session; a socket
    // gives 0 also when its read time-out passed, and the loop reads again.
    int ret = net_gets(ctx->conn, buf, room);
    if (ret == 0 && ctx->mode == PIPE_MODE) return -1;
    return ret == 1 && buf[0] == 0 ? 0 : ret;
  }
  if (g_cmd_str == nullptr) return libsh_readline(libsh_get_prompt(), buf, room);
  int ret = cmd_str_next(buf, room + 1);
  if (ret < 0) cmd_str_end(0);
  if (ret > LIBSH_CMD_SIZE - 1) {
    // Refused whole: a cut command must never run in place of the given one.
    libsh_printf(ctx->conn, "command line too long: %d bytes, at most %d\n", ret, LIBSH_CMD_SIZE - 1);
    PL_LOG(LOG_LV_ERR, "mish", "-e field %d: %d bytes, at most %d\n", g_cmd_field - 1, ret, LIBSH_CMD_SIZE - 1);
    cmd_str_end(1);
  }
  return ret;
}

int libsh_loop_imp(libsh_ctx *ctx) {
  const char *mtext = mode_text(ctx->mode);
  if (mtext == nullptr) {
    PL_LOG(LOG_LV_ERR, "mish", "mode=%d invalid\n", ctx->mode);
    return -1;
  }
  PL_LOG(LOG_LV_VERB, "mish", "%s", mtext);
  char buf[LIBSH_LINE_SIZE];
  for (;;) {
    memset(buf, 0, sizeof buf);
    int ret = loop_read(ctx, buf);
    PL_LOG(LOG_LV_VERB, "mish", "ret=%d cmd=[%s]\n", ret, buf);
    if (ret < 0) {
      PL_LOG(LOG_LV_VERB, "mish", "gets return failed break\n");
      net_close(ctx->conn);
      return 0;
    }
    if (ret == 0) continue;
    if (ret > LIBSH_CMD_SIZE - 1) {
      libsh_printf(ctx->conn, "command line too long: %d bytes, at most %d\n", ret, LIBSH_CMD_SIZE - 1);
      libsh_flush(ctx->conn);  // refused, yet ended like every command line
      continue;
    }
    str_trim(buf);
    if (ctx->mode == STDIO_MODE && strcmp(buf, "q") == 0) strcpy(buf, "e");
    exec_line(ctx, buf);
    if (ctx->exit_flag) {
      PL_LOG(LOG_LV_VERB, "mish", "ctx.exit_flag break\n");
      net_close(ctx->conn);
      // `exit` inside a `-e` string ends the process; `quit` ends this pass.
      if (g_cmd_str != nullptr && libsh_exit_hook_ran()) exit(libsh_out_status(0));
      return 0;
    }
  }
}

int libsh_loop(int mode, void *handle) {
  libsh_ctx ctx;
  net_conn_t conn;
  memset(&ctx, 0, sizeof ctx);
  memset(&conn, 0, sizeof conn);
  if (libsh_loop_ctx_init(&ctx, &conn, mode, handle) != 0) return 0;
  return libsh_loop_imp(&ctx);
}

int libsh_run() { return libsh_loop(STDIO_MODE, nullptr); }

int libsh_run_string(const char *text) {
  if (text == nullptr) text = "";
  if (text != g_cmd_str) cmd_str_set(text);  // a new string starts at its first field
  return libsh_run();
}

int libsh_exec_argv(int argc, char **argv) {
  libsh_ctx ctx;
  net_conn_t conn;
  memset(&ctx, 0, sizeof ctx);
  memset(&conn, 0, sizeof conn);
  if (g_cmd_str == nullptr) cmd_str_set("");  // no hint in this mode
  libsh_loop_ctx_init(&ctx, &conn, STDIO_MODE, nullptr);
  return exec_command(&ctx, argc, argv);
}

// Field n exists when the text holds at least n separators; it may be empty.
int libsh_get_field(const char *text, int n, char *buf, int size) {
  if (size > 0) buf[0] = 0;
  if (text == nullptr || n < 0) return -1;
  const char *p = text;
  for (int i = 0; i < n; i++) {
    p = strchr(p, ';');
    if (p == nullptr) return -1;
    p++;
  }
  size_t len = strcspn(p, ";");
  if ((int)len >= size) return (int)len;
  memcpy(buf, p, len);
  buf[len] = 0;
  return (int)len;
}
