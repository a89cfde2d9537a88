// crond's crontab loading: the ownership and mode checks, the line reader
// with its limits and settings lines, dropping records, rescans and updates.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "applets/libbb/bb_pwd.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"
#include "applets/miscutils/crond_int.h"
#include "libpal/vfile/qxfile.h"
#include "liblog/log2.h"

namespace {

// The owner a crontab being opened must have (besides root). The opener
// of the configuration reader takes only a path, so it reads it here.
uid_t g_want_uid;

// A crontab names the user its jobs run as, so only a regular file (never
// a link) that this user or root owns and that nobody else can write is
// read. The checks run on the opened descriptor, so the file cannot be
// swapped between check and read.
qxfile_t *open_crontab(const char *name) {
  int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP)
      crond_log(LOG_LV_ERR, 445, "load_crontab", "ignoring file '%s' (not a regular file)", name);
    return nullptr;
  }
  struct stat sb;
  const char *why = nullptr;
  if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode))
    why = "not a regular file";
  else if ((sb.st_uid != g_want_uid && sb.st_uid != 0) || (sb.st_mode & (S_IWGRP | S_IWOTH)))
    why = "unsafe owner or mode";
  if (why) {
    crond_log(LOG_LV_ERR, 445, "load_crontab", "ignoring file '%s' (%s)", name, why);
    close(fd);
    return nullptr;
  }
  qxfile_t *f = qx_fdopen(fd, "rb");
  if (f == nullptr) close(fd);
  return f;
}

// The text after prefix when s begins with it, else null.
const char *after(const char *s, const char *prefix) {
  size_t n = strlen(prefix);
  return strncmp(s, prefix, n) == 0 ? s + n : nullptr;
}

// Drops the idle and due jobs of file; true when none is left running.
bool drop_idle(cron_file &file) {
  file.jobs.remove_if([](const cron_job &j) { return j.pid <= 0; });
  file.wants_starting = false;
  file.deleted = true;
  return file.jobs.empty();
}

struct parser_closer {
  bb_parser_t *p;
  ~parser_closer() { bb_config_close(p); }
};

}  // namespace

bool crond_dir_safe(crond_state &st) {
  struct stat sb;
  if (stat(".", &sb) == 0 && (sb.st_uid == 0 || sb.st_uid == geteuid()) && !(sb.st_mode & S_IWOTH)) return true;
  crond_log(LOG_LV_ERR, 1050, "rescan_crontab_dir", "ignoring directory '%s' (unsafe owner or mode)", st.dir.c_str());
  return false;
}

void crond_drop_user(crond_state &st, const char *user) {
  st.files.remove_if([&](cron_file &f) { return !f.deleted && f.user == user && drop_idle(f); });
}

void crond_drop_all(crond_state &st) {
  st.files.remove_if([](cron_file &f) { return drop_idle(f); });
}

void load_crontab(crond_state &st, const char *user) {
  crond_drop_user(st, user);
  struct passwd *pw = bb_getpwnam(user);
  if (pw == nullptr) {
    crond_log(LOG_LV_ERR, 438, "load_crontab", "ignoring file '%s' (no such user)", user);
    return;
  }
  g_want_uid = pw->pw_uid;
  bb_parser_t *p = bb_config_open2(user, open_crontab);
  if (p == nullptr) return;
  parser_closer closer{p};

  cron_file file;
  file.user = user;
  std::optional<std::string> shell, path;
  int max_lines = strcmp(user, "root") == 0 ? 65535 : 256;
  char *tokens[6];
  while (bb_config_read(p, tokens, bb_parse_spec(1, 6, BB_PARSE_NORMAL), "# \t") > 0) {
    if (--max_lines == 0) {
      bb_error_msg("user %s: too many lines", user);
      break;
    }
    crond_log(LOG_LV_VERB, 470, "load_crontab", "user:%s entry:%s", user, tokens[0]);
    if (after(tokens[0], "MAILTO=")) continue;
    if (const char *v = after(tokens[0], "SHELL=")) {
      shell = *v ? std::optional<std::string>(v) : std::nullopt;  // empty: the default again
      continue;
    }
    if (const char *v = after(tokens[0], "PATH=")) {
      path = v;
      continue;
    }
    if (tokens[5] == nullptr) continue;
    cron_job job;
    if (!cron_parse_times(user, tokens, job)) continue;  // the line is dropped
    job.command = tokens[5];
    job.shell = shell;
    job.path = path;
    file.jobs.push_back(std::move(job));
  }
  st.files.push_front(std::move(file));
}

void crond_rescan(crond_state &st) {
  crond_drop_all(st);
  bb_xchdir(st.dir_abs.c_str());
  unlink("cron.update");
  if (!crond_dir_safe(st)) return;
  DIR *d = opendir(".");
  if (d == nullptr) bb_perror_msg_and_die("can't open '%s'", st.dir.c_str());
  std::vector<std::string> names;
  while (struct dirent *e = readdir(d))
    if (strchr(e->d_name, '.') == nullptr) names.emplace_back(e->d_name);
  closedir(d);
  for (const std::string &n : names) load_crontab(st, n.c_str());
}

void crond_check_updates(crond_state &st) {
  qxfile_t *f = qx_fopen("cron.update", "rb");
  if (f == nullptr) return;
  unlink("cron.update");
  std::vector<std::string> users;
  char line[256];
  while (qx_fgets(line, sizeof line, f)) {
    line[strcspn(line, " \t\n")] = '\0';
    if (line[0]) users.emplace_back(line);
  }
  qx_fclose(f);
  if (users.empty() || !crond_dir_safe(st)) return;
  for (const std::string &u : users) load_crontab(st, u.c_str());
}
