// crond's job start: the job's own environment, the child that takes on the
// user's identity and runs the shell, the round of starts and the polling.
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_pwd.h"
#include "applets/libbb/libbb.h"
#include "applets/miscutils/crond_int.h"
#include "liblog/log2.h"

namespace {

// Everything the child needs, made before the fork: between fork and exec
// the child only makes system calls (no allocation, no lock, no log call)
// and ends every failure with _exit(1).
struct child_plan {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
  std::string home, shell;
  std::vector<std::string> env;
  // Pointers into shell, env and the job's command, so those strings must not change or move once
  // these are filled.
  std::vector<char *> argv, envp;
  // Built in advance because joining strings allocates.
  std::string msg_groups, msg_setgid, msg_setuid, msg_chdir, msg_exec;
};

// Writes straight to descriptor 2, without buffers. strerrordesc_np returns fixed, untranslated
// text, or null for an unknown number, and then the message goes out without a reason.
void child_write(const std::string &text, int err) {
  const char *desc = strerrordesc_np(err);
  ssize_t r = write(2, text.data(), text.size());
  if (desc) {
    r = write(2, ": ", 2);
    r = write(2, desc, strlen(desc));
  }
  r = write(2, "\n", 1);
  (void)r;
}

// Reads errno, so it must directly follow the call that failed.
[[noreturn]] void child_fail(const std::string &text) {
  child_write(text, errno);
  _exit(1);
}

[[noreturn]] void run_child(const child_plan &c) {
  // Dispositions and the signal mask of the daemon are not the job's.
  for (int s = 1; s < NSIG; s++)
    if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
  // A blocked signal stays blocked across exec, so the mask is emptied explicitly.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Groups, then gid, then uid: after setuid has given up root, the other two would be refused.
  if (setgroups(c.groups.size(), c.groups.data()) != 0) child_fail(c.msg_groups);
  if (setgid(c.gid) != 0) child_fail(c.msg_setgid);
  if (setuid(c.uid) != 0) child_fail(c.msg_setuid);
  // Comes after setuid, so the home directory is entered with the user's own rights.
  if (chdir(c.home.c_str()) != 0) {
    child_write(c.msg_chdir, errno);
    if (chdir(".") != 0) child_fail(c.msg_chdir);  // stays in the crontab directory
  }
  // In its own process group, the job is not hit by signals sent to the daemon's group.
  setpgid(0, 0);
  // Descriptors 0 to 2 stay, so the job's output and the message below go where the daemon's do.
  close_range(3, ~0u, 0);
  execve(c.shell.c_str(), c.argv.data(), c.envp.data());
  child_fail(c.msg_exec);
}

}  // namespace

std::vector<std::string> crond_job_env(const crond_state &st, const struct passwd &pw, const cron_job &job) {
  std::vector<std::string> env;
  env.push_back(std::string("LOGNAME=") + pw.pw_name);
  env.push_back(std::string("USER=") + pw.pw_name);
  env.push_back(std::string("HOME=") + pw.pw_dir);
  env.push_back("SHELL=" + job.shell.value_or(st.default_shell));
  // A crontab's PATH wins over the daemon's; with neither, the job gets no PATH entry.
  const std::optional<std::string> &path = job.path ? job.path : st.start_path;
  if (path) env.push_back("PATH=" + *path);
  if (st.start_tz) env.push_back("TZ=" + *st.start_tz);
  if (st.start_lang) env.push_back("LANG=" + *st.start_lang);
  return env;
}

pid_t start_one_job(crond_state &st, const char *user, cron_job &job) {
  struct passwd *pw = bb_getpwnam(user);
  if (pw == nullptr) {
    bb_error_msg("can't get uid for %s", user);
    return 0;
  }
  child_plan c;
  c.uid = pw->pw_uid;
  c.gid = pw->pw_gid;
  c.home = pw->pw_dir;
  c.shell = job.shell.value_or(st.default_shell);
  c.env = crond_job_env(st, *pw, job);
  int n = 0;
  gid_t *list = bb_group_list(pw->pw_name, pw->pw_gid, &n);
  c.groups.assign(list, list + n);
  bb_free(list);

  std::string prefix = std::string(bb_applet_name) + ": ";
  c.msg_groups = prefix + "can't set groups";
  c.msg_setgid = prefix + "setgid";
  c.msg_setuid = prefix + "setuid";
  c.msg_chdir = prefix + "can't change directory to '" + c.home + "'";
  c.msg_exec = prefix + "can't execute '" + c.shell + "' for user " + user;
  static char dash_c[] = "-c";
  // For the shell "/bin/sh" and the command "date" this runs /bin/sh -c date; the command line is
  // left to the shell to parse.
  c.argv = {c.shell.data(), dash_c, job.command.data(), nullptr};
  // Only now that env is complete: adding to it later could move its strings and leave these
  // pointers dangling.
  for (std::string &e : c.env) c.envp.push_back(e.data());
  c.envp.push_back(nullptr);

  crond_log(LOG_LV_VERB, 880, "start_one_job", "child running %s", c.shell.c_str());
  pid_t pid = fork();
  if (pid < 0) {
    bb_simple_perror_msg("vfork");
    return 0;
  }
  // run_child does not return, so only the parent goes on to record the pid.
  if (pid == 0) run_child(c);
  job.pid = pid;
  return pid;
}

// With WNOHANG, 0 means still running. Any other result counts as ended, and a finished child is
// reaped here, so its pid must not be polled again.
int crond_poll_child(pid_t pid) {
  int status;
  return waitpid(pid, &status, WNOHANG) == 0 ? 1 : 0;
}

void crond_start_jobs(crond_state &st) {
  for (cron_file &file : st.files) {
    if (!file.wants_starting) continue;
    // Cleared before the loop, so that a failed start can set it again.
    file.wants_starting = false;
    for (cron_job &job : file.jobs) {
      // Skips idle jobs and those still running, so a job never overlaps itself.
      if (job.pid != -1) continue;
      pid_t pid = st.start(st, file.user.c_str(), job);
      crond_log(LOG_LV_DBG, 930, "start_jobs", "USER %s pid %3d cmd %s", file.user.c_str(), (int)pid,
                job.command.c_str());
      if (pid <= 0) {
        job.pid = -1;  // stays due; tried again at the next wake-up
        file.wants_starting = true;
      } else {
        job.pid = pid;
        file.has_running = true;
      }
    }
  }
}

// Works has_running out afresh for each record, from the jobs found alive. crond_wakeup uses the
// result to choose its next step: 10 seconds while something runs, otherwise 60.
bool crond_poll_jobs(crond_state &st) {
  bool any = false;
  for (cron_file &file : st.files) {
    if (!file.has_running) continue;
    file.has_running = false;
    for (cron_job &job : file.jobs) {
      // Due jobs hold -1, which waitpid would take to mean any child.
      if (job.pid <= 0) continue;
      if (st.poll(job.pid)) {
        file.has_running = true;
        any = true;
      } else {
        // Idle again, so the job can be marked due another time.
        job.pid = 0;
      }
    }
  }
  return any;
}
