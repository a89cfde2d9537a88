// System-facing helpers of the applets: directory creation, the
// configuration-file tokenizer, recursive directory walks, identity changes,
// thin fatal wrappers of system calls, processes, the environment,
// daemonising and the terminal. Descriptors here are the system's own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <termios.h>

struct os_stat_t;
struct os_dir_t;
struct qxfile_t;

// ---- directories ----
enum : uint32_t { BB_MKDIR_PARENTS = 4, BB_MKDIR_VERBOSE = 0x2000, BB_MKDIR_IGNORE_CHMOD = 0x80000000u };
// Makes path (and with BB_MKDIR_PARENTS its missing parents); mode -1 keeps
// what mkdir with 0777 and the umask gave. 0 or -1, reported.
int bb_make_directory(const char *path, long mode, uint32_t flags);

// ---- configuration files ----
struct bb_parser_t {
  qxfile_t *fp;
  char *line;  // the current logical line (continuations joined)
  size_t line_alloc;
  char *nline;  // a physical line read for a continuation
  size_t nline_alloc;
  int lineno;  // physical lines read so far
};
enum : uint32_t {
  BB_PARSE_COLLAPSE = 0x10000,      // runs of delimiters are one
  BB_PARSE_TRIM = 0x20000,          // delimiters at both ends are dropped
  BB_PARSE_GREEDY = 0x40000,        // the last token takes the rest of the line
  BB_PARSE_MIN_DIE = 0x100000,      // too few tokens ends the applet
  BB_PARSE_EOL_COMMENTS = 0x400000, // a comment character inside a line ends it
  BB_PARSE_ALT_COMMENTS = 0x800000, // delims begins with a second comment character
  BB_PARSE_WS_COMMENTS = 0x1000000, // blanks before a comment character are skipped
  BB_PARSE_NORMAL = BB_PARSE_COLLAPSE | BB_PARSE_TRIM | BB_PARSE_GREEDY | BB_PARSE_EOL_COMMENTS,
};
// spec: maximum tokens in bits 0..7, minimum in 8..15, then the flags above.
constexpr uint32_t bb_parse_spec(int min, int max, uint32_t flags) { return (uint32_t)max | (uint32_t)min << 8 | flags; }
bb_parser_t *bb_config_open(const char *path);  // "-" is the standard input
bb_parser_t *bb_config_open2(const char *path, qxfile_t *(*open_fn)(const char *path));
// The next line's tokens (the rest of tokens[] null): their number, 0 at the
// end of the file. delims: [second comment char] comment char, delimiters.
int bb_config_read(bb_parser_t *p, char **tokens, uint32_t spec, const char *delims);
void bb_config_close(bb_parser_t *p);

// ---- recursive walks ----
enum : uint32_t {
  BB_ACTION_RECURSE = 1,
  BB_ACTION_FOLLOWLINKS = 2,
  BB_ACTION_FOLLOWLINKS_L0 = 4,
  BB_ACTION_DEPTHFIRST = 8,
  BB_ACTION_QUIET = 0x10,
  BB_ACTION_DANGLING_OK = 0x20,
};
struct bb_recursive_state_t;
// An action returns 1 on success, 0 on failure; a directory action's 2
// skips the directory's contents.
using bb_action_fn = int (*)(bb_recursive_state_t *state, const char *path, const os_stat_t *st);
struct bb_recursive_state_t {
  uint32_t flags;
  int depth;
  bb_action_fn file_action;
  bb_action_fn dir_action;
  void *data;
};
// 1 when every stat and action succeeded, else 0.
int bb_recursive_action(const char *path, uint32_t flags, bb_action_fn file_action, bb_action_fn dir_action,
                        void *data);

// ---- identity ----
// Supplementary groups, then the group and user ids of pw.
void change_identity(const struct passwd *pw);
void bb_xsetgid(gid_t gid);
void bb_xsetuid(uid_t uid);
void bb_xsetegid(gid_t gid);
void bb_xseteuid(uid_t uid);

// ---- directories, files, sockets ----
int bb_chdir_or_warn(const char *path);
void bb_xchdir(const char *path);
void bb_xfchdir(int fd);
void bb_xchroot(const char *path);
os_dir_t *bb_warn_opendir(const char *path);
os_dir_t *bb_xopendir(const char *path);
void bb_xstat(const char *path, os_stat_t *st);
void bb_xfstat(int fd, struct stat *st, const char *errmsg);
int bb_xsocket(int domain, int type, int protocol);
void bb_xbind(int fd, const struct sockaddr *addr, socklen_t len);
void bb_xlisten(int fd, int backlog);
ssize_t bb_xsendto(int fd, const void *buf, size_t n, const struct sockaddr *to, socklen_t len);
int bb_ioctl_or_warn(int fd, unsigned long request, void *arg);
int bb_xioctl(int fd, unsigned long request, void *arg);
int bb_ioctl_or_perror(int fd, unsigned long request, void *arg, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
int bb_ioctl_or_perror_and_die(int fd, unsigned long request, void *arg, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));

// ---- processes ----
pid_t bb_xfork();
pid_t bb_safe_waitpid(pid_t pid, int *status, int options);
// The exit status, or the signal number + 0x180 when it was killed; -1.
int bb_wait4pid(pid_t pid);
// Runs argv[0] (searched in PATH) as a child; its pid or -1 (reported).
pid_t bb_spawn(char **argv);
[[noreturn]] void bb_exit_process(int status, int immediately);

// ---- environment ----
void bb_xsetenv(const char *key, const char *value);
void bb_unsetenv(const char *var);           // the name before any "="
void bb_unsetenv_and_free(char *var);        // and frees var (arena text)

// A random version-4 UUID.
void bb_generate_uuid(uint8_t buf[16]);

// ---- daemonising ----
enum : uint32_t {
  BB_DAEMON_CHDIR_ROOT = 1,
  BB_DAEMON_DEVNULL_STDIO = 2,
  BB_DAEMON_CLOSE_EXTRA_FDS = 8,
  BB_DAEMON_ONLY_SANITIZE = 0x10,
  BB_DAEMON_KEEP_STDIN = 4,
};
void bb_daemonize(uint32_t flags);

// ---- the terminal ----
int bb_terminal_size(int fd, unsigned *width, unsigned *height);
int bb_terminal_width(int fd);
int bb_is_TERM_dumb();
// Raw mode for fd; the old settings go to *old when it is not null.
int bb_set_termios_to_raw(int fd, struct termios *old);
int bb_tcsetattr(int fd, const struct termios *t);
