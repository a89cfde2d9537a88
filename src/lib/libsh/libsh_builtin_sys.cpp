// The commands over the process and the private environment: pwd, cd, env
// and unset.
#include <cerrno>
#include <cstring>
#include <string>

#include "libpal/os/posix/os_wrap.h"
#include "libsh/libsh_builtin.h"
#include "libsh/libsh_env.h"

// Reports and changes the working directory, and lists and trims the shell's private environment.
// cd picks its target from the operand, HOME or OLDPWD and leaves the change to libsh_chdir, which
// records the directory it left; that record is what a later "cd -" reads.
enum { LIBSH_PATH_SIZE = 4096 };

int libsh_cmd_pwd(libsh_ctx *ctx, int argc, char **argv) {
  if (libsh_opt_help(ctx, argc, argv)) {
    ctx->printf(ctx->conn, "pwd\n%s\n\t-h Display this help\n", libsh_get_cmd_help(argv[0]));
    return 0;
  }
  char dir[LIBSH_PATH_SIZE];
  if (os_getcwd(dir, sizeof dir) == nullptr) {
    ctx->printf(ctx->conn, "os_getcwd err: [%s]\n", strerror(errno));
    return -1;
  }
  ctx->printf(ctx->conn, "%s\n", dir);
  return 0;
}

int libsh_chdir(libsh_ctx *ctx, const char *dir) {
  char old[LIBSH_PATH_SIZE];
  // The old directory can only be read before the change; if that fails, nothing is changed.
  if (os_getcwd(old, sizeof old) == nullptr) {
    ctx->printf(ctx->conn, "getcwd err: [%s]\n", strerror(errno));
    return -1;
  }
  // A null dir means that HOME or OLDPWD is not set, and is reported as ENOENT because no call has
  // set errno.
  if (dir == nullptr || os_chdir(dir) != 0) {
    ctx->printf(ctx->conn, "cd: %s err: [%s]\n", dir ? dir : "", strerror(dir ? errno : ENOENT));
    return -1;
  }
  // Stored only after a successful change, so a failed cd keeps the earlier OLDPWD. dir may be the
  // OLDPWD text itself and is not used past this point.
  libsh_setenv("OLDPWD", old);
  return 0;
}

int libsh_cmd_cd(libsh_ctx *ctx, int argc, char **argv) {
  if (libsh_opt_help(ctx, argc, argv)) {
    ctx->printf(ctx->conn, "cd [directory]\n%s\n\t-h Display this help\n", libsh_get_cmd_help(argv[0]));
    return 0;
  }
  // The scan has taken "--" and moved the operands to the end.
  int first = ctx->getopt.optind;
  int n = argc - first;
  if (n > 1) {
    ctx->printf(ctx->conn, "cd: too many arguments\n");
    return -1;
  }
  if (n == 0) return libsh_chdir(ctx, libsh_getenv("HOME"));
  if (strcmp(argv[first], "-") == 0) return libsh_chdir(ctx, libsh_getenv("OLDPWD"));
  return libsh_chdir(ctx, argv[first]);
}

int libsh_cmd_env(libsh_ctx *ctx, int argc, char **argv) {
  (void)argc;
  (void)argv;
  std::string out;
  // A null array and an empty one both give an empty text.
  for (char **e = libsh_envv(); e && *e; e++) {
    out += *e;
    out += '\n';
  }
  libsh_put(ctx, out.c_str());
  return 0;
}

int libsh_cmd_unset(libsh_ctx *ctx, int argc, char **argv) {
  if (libsh_opt_help(ctx, argc, argv)) {
    ctx->printf(ctx->conn, "unset [var ...]\n%s\n\t-h Display this help\n", libsh_get_cmd_help(argv[0]));
    return 0;
  }
  int first = ctx->getopt.optind;
  if (first >= argc) {
    ctx->printf(ctx->conn, "unsetenv: Too few arguments\n");
    return -1;
  }
  // The results are not looked at, so the status is 0 whether or not a name was set.
  for (int i = first; i < argc; i++) libsh_unsetenv(argv[i]);
  return 0;
}
