// The pipeline handed to the OS shell, the program's own stages started through its own path, quoted;
// the captured outputs; and the built-ins system2 and system3 with their usage.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_exe.h"
#include "libpal/os/posix/os_popen.h"
#include "libpal/string/str_cmdline.h"
#include "libpal/string/str_line_quote.h"
#include "libpal/string/str_tools.h"
#include "libpal/string/str_vector.h"
#include "libsh/libsh_builtin.h"
#include "libsh/libsh_system.h"

namespace {

struct vector_guard {
  str_vector_t v;
  vector_guard() { str_vector_init(&v, STR_VEC_NO_EMPTY); }
  ~vector_guard() { str_vector_exit(&v); }
};

// The running executable's path as one shell word, or "" when it cannot be read.
std::string self_word() {
  char path[4096], quoted[3 * sizeof path];
  if (os_exe_get_name(path, sizeof path) != 0) return "";
  if (str_shell_quote(path, quoted, sizeof quoted) == nullptr) {
    errno = ENAMETOOLONG;
    return "";
  }
  return quoted;
}

// A pipeline that cannot run: the reason is logged and becomes the error
// text, so the caller sees why nothing ran; -1.
int refuse(libsh_capture_t *cap, const std::string &msg) {
  PL_LOG(LOG_LV_ERR, "mish", "%s", msg.c_str());
  cap->err = static_cast<char *>(os_malloc(msg.size() + 1));
  if (cap->err) {
    memcpy(cap->err, msg.c_str(), msg.size() + 1);
    cap->err_len = msg.size();
  }
  return -1;
}

}  // namespace

int libsh_system2_capture(const char *text, libsh_capture_t *cap) {
  *cap = {};
  vector_guard stages;
  if (text == nullptr || str_split_esape(text, "|", "\"'", &stages.v) != 0) {
    PL_LOG(LOG_LV_ERR, "mish", "synatx error\n");
    return -1;
  }
  std::string cmd;
  std::string self;
  for (uint32_t i = 0; i < stages.v.count; i++) {
    char *stage = str_trim(stages.v.data[i]);
    char arg0[LIBSH_ARG0_SIZE];
    if (str_cmdline_get_arg0(stage, arg0, sizeof arg0) >= 0 && libsh_get_cmd_proc(arg0) != nullptr) {
      if (self.empty() && (self = self_word()).empty())
        return refuse(cap, std::string("system2: the program's own path cannot be read: ") + strerror(errno) + "\n");
      cmd += self;
      cmd += ' ';
    }
    cmd += stage;
    cmd += " |";
  }
  if (!cmd.empty()) cmd.pop_back();  // the last "|"; the text ends with a blank
  if (cmd.size() >= LIBSH_SYSTEM2_SIZE) {
    // Refused whole: a cut pipeline must never run in place of the given one.
    return refuse(cap, "system2: command too long: " + std::to_string(cmd.size()) + " bytes, at most " +
                           std::to_string(LIBSH_SYSTEM2_SIZE - 1) + "\n");
  }
  os_popen_t *p = os_popen(cmd.c_str(), "r");
  if (p == nullptr) return refuse(cap, std::string("system2: cannot start /bin/sh: ") + strerror(errno) + "\n");
  os_popen_get_out_err(p, &cap->out, &cap->out_len, &cap->err, &cap->err_len);
  return os_pclose(p);
}

int libsh_system2(const char *text, char **out, char **err) {
  libsh_capture_t cap;
  int status = libsh_system2_capture(text, &cap);
  if (out) *out = cap.out; else os_free(cap.out);
  if (err) *err = cap.err; else os_free(cap.err);
  return status;
}

// ---- the built-ins ----

namespace {

void usage(libsh_ctx *ctx, const char *name) {
  ctx->printf(ctx->conn, "%s \"cmd|cmd2|cmd3\"\n%s\n-h: Display this help\n", name, libsh_get_cmd_help(name));
}

// The captured bytes go straight to the process's standard output and
// error, whole (NUL bytes too) and without the session's line-end change.
// An output that cannot be written is reported, and a pipeline that
// succeeded then ends with 1: its result was lost.
int put_capture(const char *name, libsh_capture_t *cap, int status) {
  bool lost = false;
  if (cap->out_len) {
    lost = fwrite(cap->out, 1, cap->out_len, stdout) != cap->out_len;
    lost = fflush(stdout) != 0 || lost;
    if (lost) {
      int e = errno;
      clearerr(stdout);
      fprintf(stderr, "%s: write error: %s\n", name, strerror(e));
    }
  }
  if (cap->err_len) {
    fwrite(cap->err, 1, cap->err_len, stderr);
    fflush(stderr);
  }
  os_free(cap->out);
  os_free(cap->err);
  return lost && status == 0 ? 1 : status;
}

// The pipeline is the first operand; -h prints the usage (0), none prints
// it too (1).
const char *pipeline_arg(libsh_ctx *ctx, int argc, char **argv, const char *name, int *status) {
  if (libsh_opt_help(ctx, argc, argv)) {
    usage(ctx, name);
    *status = 0;
    return nullptr;
  }
  int first = ctx->getopt.optind;
  if (first >= argc) {
    usage(ctx, name);
    *status = 1;
    return nullptr;
  }
  return argv[first];
}

}  // namespace

void libsh_system2_usage(libsh_ctx *ctx) { usage(ctx, "system2"); }
void libsh_system3_usage(libsh_ctx *ctx) { usage(ctx, "system3"); }

int libsh_cmd_system2(libsh_ctx *ctx, int argc, char **argv) {
  int status = 0;
  const char *text = pipeline_arg(ctx, argc, argv, "system2", &status);
  if (text == nullptr) return status;
  libsh_capture_t cap;
  status = libsh_system2_capture(text, &cap);
  return put_capture("system2", &cap, status);
}

int libsh_cmd_system3(libsh_ctx *ctx, int argc, char **argv) {
  int status = 0;
  const char *text = pipeline_arg(ctx, argc, argv, "system3", &status);
  if (text == nullptr) return status;
  libsh_capture_t cap;
  status = libsh_system3_capture(ctx, text, nullptr, 0, &cap);
  return put_capture("system3", &cap, status);
}
