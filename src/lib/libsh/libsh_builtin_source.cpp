// The source command: the lines of files run as command lines, in order,
// until the end of each file or the end of the session.
#include <cerrno>
#include <cstdio>

#include "libpal/os/posix/os_stat.h"
#include "libpal/string/str_tools.h"
#include "libsh/libsh_builtin.h"

enum {
  SOURCE_LINE_SIZE = 4096,  // a line and its NUL; longer lines are refused whole
  SOURCE_DEPTH_MAX = 16,    // files sourcing files; a file that sources itself stops here
};

static int g_source_depth;

namespace {

struct file_closer {
  FILE *f;
  ~file_closer() {
    if (f) fclose(f);
  }
};

// After a full buffer: true when the line ends right there (its line feed,
// taken, or the end of the file).
bool line_ends_here(FILE *f) {
  int c = fgetc(f);
  if (c == '\n' || c == EOF) return true;
  ungetc(c, f);
  return false;
}

// Skips the rest of an over-long line.
void skip_line(FILE *f) {
  for (int c; (c = fgetc(f)) != EOF && c != '\n';) {
  }
}

bool is_blank_line(const char *s) {
  for (; *s; s++)
    if (!str_is_space((unsigned char)*s)) return false;
  return true;
}

}  // namespace

int libsh_source_file(libsh_ctx *ctx, const char *path) {
  file_closer in{fopen(path, "r")};
  int err = in.f ? 0 : errno;
  os_stat_t st;
  // A directory opens for reading here but has no lines to run.
  if (err == 0 && os_fstat(fileno(in.f), &st) == 0 && (st.kind & 0xff) == OS_STAT_KIND_DIR) err = EISDIR;
  if (err != 0) {
    ctx->printf(ctx->conn, "open:[%s] error:%s\n", path, strerror(err));
    return -1;
  }
  if (g_source_depth >= SOURCE_DEPTH_MAX) {
    ctx->printf(ctx->conn, "source: [%s] nested more than %d files deep: not run\n", path, SOURCE_DEPTH_MAX);
    return -1;
  }
  g_source_depth++;
  char line[SOURCE_LINE_SIZE];
  for (int lineno = 1; fgets(line, sizeof line, in.f) != nullptr; lineno++) {
    size_t len = strlen(line);
    if (len == sizeof line - 1 && line[len - 1] != '\n' && !line_ends_here(in.f)) {
      // A cut line must never run in place of the written one.
      skip_line(in.f);
      ctx->printf(ctx->conn, "source: [%s] line %d longer than %d bytes: not run\n", path, lineno,
                  SOURCE_LINE_SIZE - 1);
      continue;
    }
    // A blank line of a file runs nothing (it does not repeat the last line).
    if (is_blank_line(line)) continue;
    exec_line(ctx, line);
    if (ctx->exit_flag) break;
  }
  err = errno;
  g_source_depth--;
  if (!ctx->exit_flag && ferror(in.f)) {  // a failed read: the rest of the file did not run
    ctx->printf(ctx->conn, "read:[%s] error:%s\n", path, strerror(err));
    return -1;
  }
  return 0;
}

int libsh_cmd_source(libsh_ctx *ctx, int argc, char **argv) {
  bool help = libsh_opt_help(ctx, argc, argv);
  int first = ctx->getopt.optind;
  if (help || first >= argc) {
    ctx->printf(ctx->conn, "source [opt] [file]...\n%s\n-h: Display this help\n", libsh_get_cmd_help(argv[0]));
    return help ? 0 : 1;
  }
  for (int i = first; i < argc && !ctx->exit_flag; i++)
    if (libsh_source_file(ctx, argv[i]) < 0) return -1;
  return 0;
}
