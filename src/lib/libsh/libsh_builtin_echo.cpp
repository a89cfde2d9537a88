// The echo command: leading option words of the letters n, e, E and h, the
// arguments joined by one blank, backslash escapes when asked for.
#include <string>

#include "libpal/string/str_escape.h"
#include "libsh/libsh_builtin.h"

namespace {

// An option word is "-" followed only by the letters n, e, E and h.
bool is_option_word(const char *w) {
  if (w[0] != '-' || w[1] == 0) return false;
  for (const char *p = w + 1; *p; p++)
    if (!strchr("neEh", *p)) return false;
  return true;
}

// Appends one argument with its escapes decoded; "\c" sets *no_newline.
void append_escaped(std::string &out, const char *arg, bool *no_newline) {
  for (const char *p = arg; *p;) {
    if (*p != '\\' || p[1] == 0) {  // a backslash at the end is written as it is
      out += *p++;
      continue;
    }
    p++;
    if (*p == 'c') {
      *no_newline = true;
      p++;
      continue;
    }
    const char *before = p;
    int c = str_process_escape_sequence(&p);
    if (p == before && c == '\\') {  // no escape: the backslash, then the character as it is
      out += '\\';
      continue;
    }
    if (c != 0) out += (char)c;  // a decoded NUL is dropped
  }
}

}  // namespace

int libsh_cmd_echo(libsh_ctx *ctx, int argc, char **argv) {
  bool no_newline = false, escapes = false;
  int i = 1;
  for (; i < argc && is_option_word(argv[i]); i++) {
    for (const char *p = argv[i] + 1; *p; p++) {
      if (*p == 'h') {
        ctx->printf(ctx->conn, "echo [opt] [string|var]...\n%s\n\t-h Display this help\n", libsh_get_cmd_help(argv[0]));
        return 1;
      }
      if (*p == 'n') no_newline = true;
      if (*p == 'e') escapes = true;
      if (*p == 'E') escapes = false;
    }
  }
  std::string out;
  for (int first = i; i < argc; i++) {
    if (i > first) out += ' ';
    if (escapes)
      append_escaped(out, argv[i], &no_newline);
    else
      out += argv[i];
  }
  if (!no_newline) out += '\n';
  ctx->write(ctx->conn, out.data(), (int)out.size());
  return 0;
}
