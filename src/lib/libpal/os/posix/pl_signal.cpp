// The signal handler of the platform layer. It logs through the logger (its
// own lock and re-entry guard) and ends the process: a stop signal through
// the frame's stop callback, a crash signal with _exit(254) after its report,
// so no exit handler runs over a possibly broken heap.
#include "libpal/os/posix/pl_signal.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "liblog/log2.h"
#include "libpal/string/str_bound.h"
#include "libpal/tframe/app.h"

void (*g_pl_crash_proc)(int signo) = nullptr;

// Every line of the handler names it, whichever helper writes the line.
#define PANIC_LOG(flags, ...) log2_printf(NULL, flags, "pal", __FILE__, __LINE__, "panic_handler", __VA_ARGS__)

namespace {

constexpr int kSignals[] = {SIGTERM, SIGQUIT, SIGINT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Core dumps: off unless a root process names a directory.
bool g_core_dump = false;
char g_dump_dir[4096];

// The alternate stack of the thread that installs the handler (the main
// thread): the report needs about 30 KiB, more in a sanitizer build.
alignas(16) char g_alt_stack[256 * 1024];

void restore_default(int signo) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(signo, &sa, nullptr);
}

// Creates the directory with its missing parents; 0 or -1 (errno set).
int make_dirs(const char *dir) {
  char path[4096];
  if (str_safecopy(path, sizeof path, dir) != 0) return -1;
  for (char *p = path + 1; *p; p++) {
    if (*p != '/') continue;
    *p = 0;
    if (mkdir(path, 0755) != 0 && errno != EEXIST) return -1;
    *p = '/';
  }
  return mkdir(path, 0755) != 0 && errno != EEXIST ? -1 : 0;
}

void on_stop(int signo) {
  restore_default(signo);
  if (g_app.user_stop_proc) {
    PANIC_LOG(LOG_LV_WARN, "signo=%d [%s] call user_stop_proc", signo, strsignal(signo));
    g_app.user_stop_proc(signo);
  } else if (g_app.sig_exit) {
    PANIC_LOG(LOG_LV_WARN, "signo=%d [%s] now exit!!", signo, strsignal(signo));
    exit(253);
  }
}

void on_crash(int signo) {
  restore_default(signo);
  const int crit = LOG_LV_CRIT | LOG_FLAG_NOEXIT;
  PANIC_LOG(crit | LOG_FLAG_BSV, "[%s]", log2_get_last_log(nullptr));
  PANIC_LOG(crit | LOG_FLAG_BSV, "signo=%d [%s]\n", signo, strsignal(signo));
  PANIC_LOG(crit, "info: os=%s arch=%s ver=%s\n", "freebsd", "x86", g_app.app_ver ? g_app.app_ver : "");
  if (g_pl_crash_proc) g_pl_crash_proc(signo);
  if (g_core_dump) {
    if (make_dirs(g_dump_dir) != 0) PANIC_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "mkdir [%s] error:", g_dump_dir);
    return;  // the fault repeats under the default action and leaves a core file
  }
  _exit(254);
}

// Reaps every exited child without waiting.
void on_child(int signo) {
  int reaped = 0, status;
  while (waitpid(-1, &status, WNOHANG) > 0) reaped++;
  if (reaped == 0) PANIC_LOG(LOG_LV_DBG, "signo=%d [%s]\n", signo, strsignal(signo));
}

}  // namespace

void panic_handler(int signo) {
  int saved = errno;
  switch (signo) {
    case SIGINT:
    case SIGQUIT:
    case SIGTERM: on_stop(signo); break;
    case SIGILL:
    case SIGABRT:
    case SIGFPE:
    case SIGBUS:
    case SIGSEGV: on_crash(signo); break;
    case SIGCHLD: on_child(signo); break;
    default: PANIC_LOG(LOG_LV_WARN, "signo=%d [%s] unprocessed\n", signo, strsignal(signo)); break;
  }
  errno = saved;
}

void os_panic_init() {
  stack_t ss{};
  ss.ss_sp = g_alt_stack;
  ss.ss_size = sizeof g_alt_stack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = panic_handler;
  sa.sa_flags = SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int signo : kSignals) sigaction(signo, &sa, nullptr);
}

int os_panic_init_core_dump() {
  struct rlimit rl = {RLIM_INFINITY, RLIM_INFINITY};
  if (setrlimit(RLIMIT_CORE, &rl) != 0) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "setrlimit error: ");
    return -1;
  }
  return 0;
}

int os_painc_set_dump_dir(const char *dir, const char *prog) {
  PL_LOG(LOG_LV_VERB, "pal", "[%s][%s]==>\n", dir ? dir : "", prog ? prog : "");
  if (geteuid() != 0) return -1;
  if (dir && *dir) {
    str_safecopy2(g_dump_dir, sizeof g_dump_dir, dir);
    if (os_panic_init_core_dump() != 0) return -1;
    g_core_dump = true;
  }
  return 0;
}
