// crond's records and the pieces of its loop, shared by its files and its
// tests: crontab and job records, field parsing, matching, loading, starting.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <list>
#include <optional>
#include <string>
#include <vector>

struct passwd;

// One job line. pid: 0 idle, -1 due to start, positive while it runs. A flag
// byte is 1 when the job runs at that value; day-of-month index 0 is unused.
struct cron_job {
  std::string command;
  pid_t pid = 0;
  std::optional<std::string> shell;  // from a "SHELL=" line before it
  std::optional<std::string> path;   // from a "PATH=" line before it
  uint8_t dow[7] = {};
  uint8_t mon[12] = {};
  uint8_t hrs[24] = {};
  uint8_t mday[32] = {};
  uint8_t min[60] = {};
};

// One loaded crontab. A deleted record stays only while jobs of it run, so
// that they can still be polled; it never starts anything.
struct cron_file {
  std::string user;
  std::list<cron_job> jobs;  // in file order
  bool wants_starting = false;
  bool has_running = false;
  bool deleted = false;
};

struct crond_state;
// How jobs are started and polled; tests put fakes here. poll: 1 while the
// process runs, 0 when it ended or its state cannot be read.
using crond_start_fn = pid_t (*)(crond_state &st, const char *user, cron_job &job);
using crond_poll_fn = int (*)(pid_t pid);

struct crond_state {
  int log_level = 8;
  const char *log_file = nullptr;  // "-L"
  std::string dir;                 // as given, for messages
  std::string dir_abs;             // the same directory as an absolute path
  time_t dir_mtime = 0;
  int wakeups = 0;                 // since the last periodic rescan
  std::string default_shell;
  // The daemon's environment at start that jobs inherit.
  std::optional<std::string> start_path, start_tz, start_lang;
  std::list<cron_file> files;  // newest first
  crond_start_fn start = nullptr;
  crond_poll_fn poll = nullptr;
};

// The log call of crond: its source name, the given line and function.
void crond_log(int level, int line, const char *func, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
// The logger's sink for low levels while crond logs to the system log: err
// and crit lines also go to crond_syslog (syslog(3); tests replace it).
void crond_syslog_sink(int level, const char *tag, const char *text, int len);
extern void (*crond_syslog)(int priority, const char *text);

// ---- time fields and matching (crond_time.cpp) ----
enum cron_field_kind { CRON_MIN, CRON_HOUR, CRON_MDAY, CRON_MON, CRON_DOW };
// Parses one time field into flags (the field's size). False for any text
// outside the syntax or a value outside the field's range; flags may then
// hold part of the field.
bool cron_parse_field(cron_field_kind kind, const char *text, uint8_t *flags);
// The five fields into job (then the day rule); false after reporting
// "user %s: parse error at %s" for the first field that fails.
bool cron_parse_times(const char *user, char *const fields[5], cron_job &job);
// Whether job is due at the local time tm.
bool cron_job_due(const cron_job &job, const struct tm &tm);
// Marks the jobs due in every whole minute t with t1 < t <= t2.
void crond_flag_jobs(crond_state &st, time_t t1, time_t t2);

// ---- loading (crond_load.cpp) ----
// Whether the crontab directory (the current one) may be used: owned by root
// or by the daemon's user and not writable by others; logs when it may not.
bool crond_dir_safe(crond_state &st);
// Drops user's current record (see crond_drop).
void crond_drop_user(crond_state &st, const char *user);
// Drops every record that has no running job; the others are marked
// deleted and keep only their running jobs.
void crond_drop_all(crond_state &st);
// (Re)loads the crontab of user from the current directory.
void load_crontab(crond_state &st, const char *user);
// Reloads every crontab of the directory (names without ".").
void crond_rescan(crond_state &st);
// Reloads the users named in "cron.update" and removes it.
void crond_check_updates(crond_state &st);

// ---- starting and polling (crond_job.cpp) ----
// The job's environment: LOGNAME, USER, HOME, SHELL, the path and the
// daemon's TZ and LANG.
std::vector<std::string> crond_job_env(const crond_state &st, const struct passwd &pw, const cron_job &job);
// Starts job as user in a child process; its pid, or 0 (reported).
pid_t start_one_job(crond_state &st, const char *user, cron_job &job);
int crond_poll_child(pid_t pid);
// Starts every due job of the records that want starting.
void crond_start_jobs(crond_state &st);
// Polls the running jobs; true while any runs.
bool crond_poll_jobs(crond_state &st);

// ---- the loop (crond.cpp) ----
// One wake-up at t2 after the check at t1: log reopening, rescans, updates,
// the time-jump rules, starting and polling. Returns the time the next
// wake-up counts from (t1 again after a small backward jump) and sets *step.
time_t crond_wakeup(crond_state &st, time_t t1, time_t t2, int *step);
