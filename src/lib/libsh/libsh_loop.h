// The command interpreter: the session context, the read-eval loop over a
// connection or a `-e` string, and the three levels that turn a line into
// calls of command handlers (line, command, dispatch).
#pragma once
#include "libnet/net_conn.h"
#include "libpal/utils/pl_getopt.h"

// Session modes.
enum : int { STDIO_MODE = 0, NET_MODE = 1, PIPE_MODE = 3 };

enum : int {
  LIBSH_LINE_SIZE = 8192,  // a line as read; at most 8191 bytes of text
  LIBSH_CMD_SIZE = 4096,   // a command line as run; at most 4095 bytes
  LIBSH_ARG0_SIZE = 256,   // the first word of a command
  LIBSH_PRINTF_SIZE = 8192,
};

// One per session, on the stack of the function that runs it, zeroed before
// use. The three callbacks carry every handler's output to the connection.
struct libsh_ctx {
  int mode;
  int exit_flag;  // set by exit and quit; ends the loop after the current piece
  net_conn_t *conn;
  int (*printf)(net_conn_t *conn, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  int (*write)(net_conn_t *conn, const char *text, int len);
  int (*flush)(net_conn_t *conn);
  pl_getopt_t getopt;  // the built-ins' option scan, reset before every dispatch
  char last_cmd[LIBSH_CMD_SIZE];  // the last line run, repeated by a line of blanks
};

int libsh_loop_ctx_init(libsh_ctx *ctx, net_conn_t *conn, int mode, void *handle);
int libsh_loop(int mode, void *handle);
int libsh_loop_imp(libsh_ctx *ctx);
// The interactive session over the standard input and output.
int libsh_run();
// Runs the ";"-separated fields of text, then ends the process (status 0, or
// 1 for a field longer than a command line); returns only after `quit`.
int libsh_run_string(const char *text);
// A session over the named-pipe server of name: it waits for a client, runs
// the client's lines and ends when the client leaves or quits. 0, or -1
// (logged) when the server cannot be opened.
int libsh_pipe_loop(const char *name);
// Asks the session's server to stop (not possible on this system: -1, the
// session goes on); 0 without a session.
int libsh_pipe_exit();
// Applet mode: one command from an argument vector, no alias, assignment,
// ";" or end byte. The command's status.
int libsh_exec_argv(int argc, char **argv);

int exec_line(libsh_ctx *ctx, const char *line);
int exec_command2(libsh_ctx *ctx, const char *text);
int exec_command(libsh_ctx *ctx, int argc, char **argv);

// A line from the line editor: its length, 0 for an empty or abandoned line
// (the editor skips and reports a line that does not fit), -1 at the end of
// input or a failed read.
int libsh_readline(const char *prompt, char *buf, int size);

// Writes text with every "\n" as "\r\n" and trailing blanks, tabs, vertical
// tabs and form feeds removed; bytes written or -1.
int libsh_write_imp(net_conn_t *conn, const char *text);
int libsh_printf(net_conn_t *conn, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int libsh_write(net_conn_t *conn, const char *text, int len);
// The end-of-command byte: one NUL.
int libsh_flush(net_conn_t *conn);
// The status for the process to end with: when the shell's own standard
// output failed (a write, or its flush now), the system's error is reported
// on the standard error and a status of 0 becomes 1.
int libsh_out_status(int status);

// Field n (from 0) of text split at every ";": its length, copied into buf;
// -1 when there is no such field. A field that does not fit leaves buf empty
// and returns its full length (at least size).
int libsh_get_field(const char *text, int n, char *buf, int size);
