// crond's entry: options, detaching, the system log, the crontab directory
// and the wake-up loop with its rescans and time-jump rules.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>

#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_pwd.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"
#include "applets/miscutils/crond_int.h"
#include "applets/miscutils/miscutils.h"
#include "libpal/os/posix/os_fd.h"
#include "libpal/os/posix/os_file.h"
#include "liblog/log2.h"

namespace {

constexpr const char kOpts[] = "^l:L:fbSc:\0f-b:b-f:S-L:L-S:l+";
constexpr uint32_t kOptForeground = bb_opt_bit(kOpts, 'f');
constexpr uint32_t kOptLogFile = bb_opt_bit(kOpts, 'L');
constexpr uint32_t kOptDir = bb_opt_bit(kOpts, 'c');

void system_log(int priority, const char *text) { syslog(priority, "%s", text); }
void no_sink(int, const char *, const char *, int) {}

// "-L": the file becomes the standard error, where messages and the
// console log go. Reopened at every wake-up, so a rotated file is followed.
void reopen_log(const crond_state &st) {
  if (st.log_file == nullptr) return;
  int fd = bb_open_or_warn(st.log_file, OS_O_WRONLY | OS_O_CREAT | OS_O_APPEND);
  if (fd < 0) return;
  os_file_t *obj = os_fd_get(fd);
  int sys = obj ? os_file_get_fd(obj) : -1;
  if (sys >= 0 && sys != 2) dup2(sys, 2);
  os_fd_close(fd);
}

std::optional<std::string> env_value(const char *name) {
  const char *v = getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

}  // namespace

void (*crond_syslog)(int priority, const char *text) = system_log;

// A detached daemon's console is the null device: errors also go to the
// system log, or nobody would ever see them.
void crond_syslog_sink(int level, const char *, const char *text, int len) {
  if (level > LOG_LV_ERR) return;
  while (len > 0 && text[len - 1] == '\n') len--;
  crond_syslog(level <= LOG_LV_CRIT ? LOG_CRIT : LOG_ERR, std::string(text, (size_t)len).c_str());
}

void crond_log(int level, int line, const char *func, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  log2_vprintf(nullptr, level, "tag", "src/lib/applets/miscutils/crond", line, func, fmt, ap);
  va_end(ap);
}

time_t crond_wakeup(crond_state &st, time_t t1, time_t t2, int *step) {
  reopen_log(st);
  struct stat sb;
  time_t mtime = stat(st.dir_abs.c_str(), &sb) == 0 ? sb.st_mtime : 0;
  bool rescan = ++st.wakeups >= 60;
  if (mtime != st.dir_mtime) {
    st.dir_mtime = mtime;
    rescan = true;
  }
  if (rescan) {
    st.wakeups = 0;
    crond_rescan(st);
  }
  crond_check_updates(st);

  long dt = (long)(t2 - t1);
  crond_log(LOG_LV_VERB, 1140, "crond_main", "wakeup dt=%ld", dt);
  if (dt < -3600 || dt > 3600) {
    crond_log(LOG_LV_INFO, 1144, "crond_main", "time disparity of %ld minutes detected", dt / 60);
    return t2;
  }
  // Time went back: nothing starts until the clock passes the last checked
  // minute again, so no minute runs twice.
  if (dt <= 0) return t1;
  crond_flag_jobs(st, t1, t2);
  crond_start_jobs(st);
  *step = crond_poll_jobs(st) ? 10 : 60;
  return t2;
}

int crond_main(int argc, char **argv) {
  (void)argc;
  crond_state st;
  char *log_file = nullptr, *dir = nullptr;
  uint32_t opts = bb_getopt_flags(argv, kOpts, &st.log_level, &log_file, &dir);
  st.log_file = (opts & kOptLogFile) ? log_file : nullptr;
  st.dir = (opts & kOptDir) && dir ? dir : "./crontabs";
  st.start_path = env_value("PATH");
  st.start_tz = env_value("TZ");
  st.start_lang = env_value("LANG");
  st.start = start_one_job;
  st.poll = crond_poll_child;

  if (!(opts & kOptForeground)) bb_daemonize(BB_DAEMON_CLOSE_EXTRA_FDS);
  if (st.log_file == nullptr) {
    openlog(bb_applet_name, LOG_CONS | LOG_PID, LOG_CRON);
    bb_log_mode = 0;
    log2_ioctl(nullptr, LOG_CTL_SINK_HI, reinterpret_cast<const void *>(no_sink), 0);
    log2_ioctl(nullptr, LOG_CTL_SINK_LO, reinterpret_cast<const void *>(crond_syslog_sink), 0);
  }
  reopen_log(st);

  bb_xchdir(st.dir.c_str());
  // Rescans change into the directory again, so a relative name must not
  // be resolved from inside it.
  if (char *cwd = bb_xrealloc_getcwd_or_warn(nullptr)) {
    st.dir_abs = cwd;
    bb_free(cwd);
  } else {
    bb_die();
  }
  st.default_shell = bb_get_shell_name();
  crond_log(LOG_LV_DBG, 1092, "crond_main", "crond (qxsh 1.0.0) started, log level %d", st.log_level);

  struct stat sb;
  st.dir_mtime = stat(st.dir_abs.c_str(), &sb) == 0 ? sb.st_mtime : 0;
  crond_rescan(st);

  int step = 60;
  time_t last = time(nullptr);
  for (;;) {
    time_t now = time(nullptr);
    sleep((unsigned)(step - now % step));
    last = crond_wakeup(st, last, time(nullptr), &step);
  }
}
