// crond's job start: the environment a job gets (nothing of the daemon's
// own leaks in), the child's directory, process group and exit on failures.
#include <pwd.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "crond_fixture.h"

namespace {

using Env = std::vector<std::string>;

// The record keeps the pointers it is given, so both strings must outlive it. The other members
// are zero or null, which suits code that reads only the name and the home directory.
struct passwd Pw(const char *name, const char *dir) {
  struct passwd pw = {};
  pw.pw_name = const_cast<char *>(name);
  pw.pw_dir = const_cast<char *>(dir);
  return pw;
}

TEST(CrondJob, EnvironmentIsBuiltFromScratch) {
  // The variable is put into the test's own environment. The lists below are compared whole, so
  // anything inherited would show as an extra entry; they also fix the order of the entries.
  setenv("CROND_TEST_LEAK", "secret", 1);
  crond_state st;
  st.default_shell = "/bin/sh";
  st.start_path = "/usr/bin:/bin";
  st.start_tz = "Europe/Paris";
  st.start_lang = "C.UTF-8";
  cron_job plain, own;
  own.shell = "/bin/bash";
  own.path = "/opt/bin";
  struct passwd pw = Pw("alice", "/home/alice");
  EXPECT_EQ(crond_job_env(st, pw, plain), (Env{"LOGNAME=alice", "USER=alice", "HOME=/home/alice", "SHELL=/bin/sh",
                                               "PATH=/usr/bin:/bin", "TZ=Europe/Paris", "LANG=C.UTF-8"}));
  EXPECT_EQ(crond_job_env(st, pw, own), (Env{"LOGNAME=alice", "USER=alice", "HOME=/home/alice", "SHELL=/bin/bash",
                                             "PATH=/opt/bin", "TZ=Europe/Paris", "LANG=C.UTF-8"}));
  // A job without PATH= after one with it gets the daemon's, not the other's.
  EXPECT_EQ(crond_job_env(st, pw, plain)[4], "PATH=/usr/bin:/bin");
  // Without a path, time zone or language in the state, those entries are left out altogether
  // rather than passed on with empty values.
  crond_state bare;
  bare.default_shell = "/bin/sh";
  EXPECT_EQ(crond_job_env(bare, pw, plain), (Env{"LOGNAME=alice", "USER=alice", "HOME=/home/alice", "SHELL=/bin/sh"}));
  unsetenv("CROND_TEST_LEAK");
}

TEST(CrondJob, UnknownUserIsNotStarted) {
  CrondDir d;
  cron_job job;
  job.command = "true";
  // A pid of -1 marks a job that is due but not started. It must survive the failure, and the
  // returned pid starts as 1 here so that the 0 below can only come from start_one_job.
  job.pid = -1;
  pid_t pid = 1;
  FdCapture cap(2);
  RunApplet("crond", {}, [&](int, char **) {
    pid = start_one_job(d.st, "ghost", job);
    return 0;
  });
  EXPECT_EQ(pid, 0);
  EXPECT_EQ(job.pid, -1);
  EXPECT_EQ(cap.Text(), "crond: can't get uid for ghost\n");
}

// A file that cannot be opened reads as empty text, so a job that wrote nothing appears as a
// mismatch in the caller's comparison.
std::string ReadFile(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Starts command as user with the daemon's PATH only; waits for the child.
int RunJob(CrondDir &d, const char *user, const std::string &command, std::string *err = nullptr,
           const char *shell = nullptr, bool check_group = false) {
  setenv("CROND_TEST_LEAK", "secret", 1);
  // Only the path is set, so the job must get no TZ entry even though the test program itself runs
  // with TZ set to UTC.
  d.st.start_path = "/usr/bin:/bin";
  cron_job job;
  job.command = command;
  if (shell) job.shell = shell;
  pid_t pid = 0;
  FdCapture cap(2);
  RunApplet("crond", {}, [&](int, char **) {
    pid = start_one_job(d.st, user, job);
    return 0;
  });
  unsetenv("CROND_TEST_LEAK");
  EXPECT_GT(pid, 0);
  // A pid of 0 or below would make waitpid wait for some other child, so the helper stops here.
  if (pid <= 0) return -1;
  EXPECT_EQ(job.pid, pid);
  if (check_group) {
    bool own = false;
    // The child moves into its own process group some time after the fork, so one early look could
    // miss it. The loop allows 200 tries of 10 ms, about two seconds.
    for (int i = 0; i < 200 && !own; i++) {
      own = getpgid(pid) == pid;
      if (!own) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(own) << "the job leads its own process group";
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  // The child writes to the same captured descriptor, so its messages are complete only after
  // waitpid has returned.
  if (err) *err = cap.Text();
  // Exit codes end at 255, so 256 can stand for a child killed by a signal without being mistaken
  // for one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 256;
}

TEST(CrondJob, ChildRunsInTheHomeDirectoryWithItsOwnEnvironment) {
  if (!IsRoot()) GTEST_SKIP() << "taking on a user's groups needs root";
  CrondDir d;
  std::string out = d.home() + "/out";
  std::string err;
  // "out" is a relative name, so it lands in the home directory only if the child has moved there.
  // LC_ALL applies to sort alone, which fixes the line order without adding to what env prints.
  EXPECT_EQ(RunJob(d, "me", "pwd > out; env | LC_ALL=C sort >> out; sleep 0.3", &err, nullptr, true), 0);
  EXPECT_EQ(err, "");
  std::string text = ReadFile(out);
  std::string want = d.home() + "\nHOME=" + d.home() + "\nLOGNAME=me\nPATH=/usr/bin:/bin\nPWD=" + d.home() +
                     "\nSHELL=/bin/sh\nUSER=me\n";
  // The shell may add its own few variables (SHLVL, OLDPWD, _); none of ours.
  EXPECT_EQ(text.find("CROND_TEST_LEAK"), std::string::npos) << text;
  EXPECT_EQ(text.find("QX_"), std::string::npos) << text;
  std::string kept;
  std::istringstream lines(text);
  // rfind with position 0 tests for a prefix. Variables a shell may add by itself are dropped, so
  // that the comparison holds for different shells.
  for (std::string l; std::getline(lines, l);)
    if (l.rfind("SHLVL=", 0) != 0 && l.rfind("OLDPWD=", 0) != 0 && l.rfind("_=", 0) != 0) kept += l + "\n";
  EXPECT_EQ(kept, want);
}

TEST(CrondJob, MissingHomeLeavesTheChildInTheCrontabDirectory) {
  if (!IsRoot()) GTEST_SKIP() << "taking on a user's groups needs root";
  CrondDir d;
  std::string err;
  // The passwd entry still names the directory after it is removed, so the child's change of
  // directory fails.
  ASSERT_EQ(rmdir(d.home().c_str()), 0);
  EXPECT_EQ(RunJob(d, "me", "pwd > where", &err), 0);
  // The job runs nevertheless, in the directory the process was in when it was started, which
  // CrondDir has made the crontab directory.
  EXPECT_EQ(ReadFile(d.path() + "/where"), d.path() + "\n");
  EXPECT_EQ(err, "crond: can't change directory to '" + d.home() + "': No such file or directory\n");
}

TEST(CrondJob, AShellThatCannotRunEndsTheChildWithOne) {
  if (!IsRoot()) GTEST_SKIP() << "taking on a user's groups needs root";
  CrondDir d;
  std::string err;
  // The status is 1, not the 127 a shell gives for a missing command, because here the shell
  // itself could not be started.
  EXPECT_EQ(RunJob(d, "me", "true", &err, "/nonexistent/sh"), 1);
  EXPECT_EQ(err, "crond: can't execute '/nonexistent/sh' for user me: No such file or directory\n");
}

TEST(CrondJob, AnIdentityThatCannotBeTakenEndsTheChildWithOne) {
  // The opposite of the skips above: only an ordinary user is refused the change of identity. The
  // command must not run under the wrong one, which the missing file shows.
  if (IsRoot()) GTEST_SKIP() << "root may take on any identity";
  CrondDir d;
  EXPECT_EQ(RunJob(d, "me", "touch ran"), 1);
  EXPECT_NE(access((d.home() + "/ran").c_str(), F_OK), 0);
}

}  // namespace
