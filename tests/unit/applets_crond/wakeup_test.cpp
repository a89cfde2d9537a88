// crond's wake-ups with given clocks: the minutes between two wake-ups, the
// time-jump rules, running jobs not started twice, failed starts retried,
// the step while jobs run, and rescans on a directory change.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <set>
#include <vector>

#include "crond_fixture.h"

namespace {

// Fake starts: every start is recorded; pids in g_running are running.
std::vector<std::string> g_started;
// FakePoll answers from this set, so clearing it is how a test lets its jobs end.
std::set<pid_t> g_running;
// SetUp restarts it at 1000, hence the pids 1000 and 1001 in the expected log lines.
pid_t g_next_pid;
bool g_fail_start;

// A failed start returns 0 before anything is recorded, so g_started holds successful starts only,
// as "user:command".
pid_t FakeStart(crond_state &, const char *user, cron_job &job) {
  if (g_fail_start) return 0;
  g_started.push_back(std::string(user) + ":" + job.command);
  pid_t pid = g_next_pid++;
  g_running.insert(pid);
  return pid;
}

int FakePoll(pid_t pid) { return g_running.count(pid) ? 1 : 0; }

// Gives each test one crontab, "me", with a quarter-hour job and an every-minute job. Time is just
// the two arguments of Wake, so nothing waits; d.st and step carry over from one Wake to the next
// within a test.
class CrondWakeup : public ::testing::Test {
 protected:
  void SetUp() override {
    g_started.clear();
    g_running.clear();
    g_next_pid = 1000;
    g_fail_start = false;
    d.st.start = FakeStart;
    d.st.poll = FakePoll;
    d.Write("me", "*/15 * * * * quarter\n* * * * * every\n");
    InApplet([&] { crond_rescan(d.st); });
    struct stat sb;
    ASSERT_EQ(stat(d.path().c_str(), &sb), 0);
    // Read after the crontab is written, because creating a file changes the directory's time.
    // With the stored time equal to the real one, the first wake-up does not rescan.
    d.st.dir_mtime = sb.st_mtime;
  }

  // One wake-up; the log calls it made.
  std::vector<LogCall> Wake(time_t t1, time_t t2, time_t *next = nullptr) {
    LogHook rec;
    FdCapture cap(2);
    RunApplet("crond", {}, [&](int, char **) {
      time_t r = crond_wakeup(d.st, t1, t2, &step);
      // Reached only if crond_wakeup returns; after a fatal end *next keeps its old value.
      if (next) *next = r;
      return 0;
    });
    return rec.calls();
  }

  template <class Fn>
  void InApplet(Fn fn) {
    FdCapture cap(2);
    RunApplet("crond", {}, [&](int, char **) {
      fn();
      return 0;
    });
  }

  // Looks for an exact level and text anywhere in the log; order and repeats are not checked.
  static bool Has(const std::vector<LogCall> &log, int level, const std::string &text) {
    return std::any_of(log.begin(), log.end(), [&](const LogCall &c) { return c.level == level && c.text == text; });
  }

  CrondDir d;
  // crond_wakeup writes the seconds to wait here: 10 while jobs run, 60 otherwise.
  int step = 60;
};

using Started = std::vector<std::string>;

TEST_F(CrondWakeup, TheMinuteReachedStartsItsJobs) {
  time_t next;
  auto log = Wake(At(2026, 3, 2, 12, 14, 30), At(2026, 3, 2, 12, 15), &next);
  EXPECT_EQ(g_started, (Started{"me:quarter", "me:every"}));
  EXPECT_EQ(next, At(2026, 3, 2, 12, 15));
  EXPECT_EQ(step, 10) << "jobs run";
  EXPECT_TRUE(Has(log, LOG_LV_VERB, "wakeup dt=30"));
  EXPECT_TRUE(Has(log, LOG_LV_VERB, "file me:"));
  EXPECT_TRUE(Has(log, LOG_LV_VERB, " line quarter"));
  EXPECT_TRUE(Has(log, LOG_LV_VERB, " job: 0 every"));
  EXPECT_TRUE(Has(log, LOG_LV_DBG, "USER me pid 1000 cmd quarter"));
  // Searched by hand because Has does not look at the function name of a log call.
  auto it =
      std::find_if(log.begin(), log.end(), [](const LogCall &c) { return c.text == "USER me pid 1001 cmd every"; });
  ASSERT_NE(it, log.end());
  EXPECT_EQ(it->func, "start_jobs");

  // Ten seconds later: no new minute, nothing starts; the jobs end.
  g_running.clear();
  // FakePoll now answers 0 for both pids, which brings the step back to 60.
  Wake(At(2026, 3, 2, 12, 15), At(2026, 3, 2, 12, 15, 10));
  EXPECT_EQ(g_started.size(), 2u);
  EXPECT_EQ(step, 60) << "nothing runs any more";
}

TEST_F(CrondWakeup, EveryWholeMinuteSinceTheLastCheckCounts) {
  // 12:14:00 itself was checked before; 12:15 to 12:17 were not.
  Wake(At(2026, 3, 2, 12, 14), At(2026, 3, 2, 12, 17, 5));
  // "every" was due in three of the minutes and "quarter" in one, yet each appears once.
  EXPECT_EQ(g_started, (Started{"me:quarter", "me:every"})) << "a due job starts once per wake-up";
}

TEST_F(CrondWakeup, ARunningJobIsNotStartedAgain) {
  Wake(At(2026, 3, 2, 12, 0, 50), At(2026, 3, 2, 12, 1));
  EXPECT_EQ(g_started, Started{"me:every"});
  auto log = Wake(At(2026, 3, 2, 12, 1, 50), At(2026, 3, 2, 12, 2));
  EXPECT_EQ(g_started, Started{"me:every"});
  // The job is due at 12:02, but pid 1000 still polls as running, so only a message results.
  EXPECT_TRUE(Has(log, LOG_LV_DBG, "user me: process already running: every"));
  EXPECT_TRUE(Has(log, LOG_LV_VERB, " job: 1000 every"));
  g_running.clear();
  Wake(At(2026, 3, 2, 12, 2), At(2026, 3, 2, 12, 2, 10));  // polled: it ended
  // Works only because the wake-up before it, which reached no new minute, noticed that pid 1000
  // had ended.
  Wake(At(2026, 3, 2, 12, 2, 50), At(2026, 3, 2, 12, 3));
  EXPECT_EQ(g_started, (Started{"me:every", "me:every"}));
}

TEST_F(CrondWakeup, AForwardJumpOfMoreThanAnHourStartsNothing) {
  time_t t1 = At(2026, 3, 2, 12, 0, 30), next;
  auto log = Wake(t1, t1 + 7200, &next);
  EXPECT_TRUE(g_started.empty());
  EXPECT_TRUE(Has(log, LOG_LV_INFO, "time disparity of 120 minutes detected"));
  EXPECT_EQ(next, t1 + 7200) << "the new time is taken";
  Wake(next, next + 30);
  EXPECT_EQ(g_started, Started{"me:every"});
  g_running.clear();
  Wake(next + 30, next + 40);  // polled: it ended
  g_started.clear();
  // 3601 seconds back is just over the hour; the division by 60 drops the odd second and gives
  // -60.
  log = Wake(t1, t1 - 3601);
  EXPECT_TRUE(Has(log, LOG_LV_INFO, "time disparity of -60 minutes detected"));
  EXPECT_TRUE(g_started.empty());
  log = Wake(t1, t1 + 3600);  // one hour exactly is no disparity
  EXPECT_FALSE(Has(log, LOG_LV_INFO, "time disparity of 60 minutes detected"));
  // The accepted hour from 12:00:30 to 13:00:30 covers minutes 12:01 to 13:00, so the quarter-hour
  // job is due as well.
  EXPECT_EQ(g_started, (Started{"me:quarter", "me:every"}));
}

TEST_F(CrondWakeup, ASmallBackwardJumpWaitsForTheLastCheckedMinute) {
  time_t last = At(2026, 3, 2, 12, 30), next;
  Wake(last, At(2026, 3, 2, 12, 0), &next);
  EXPECT_TRUE(g_started.empty());
  // The returned time stays at 12:30 although the clock says 12:00. Fed back as t1, it keeps
  // 12:01, 12:15 and 12:30 from starting anything; 12:31 is the first new minute.
  EXPECT_EQ(next, last);
  Wake(next, At(2026, 3, 2, 12, 1), &next);
  Wake(next, At(2026, 3, 2, 12, 15), &next);
  Wake(next, At(2026, 3, 2, 12, 30), &next);  // dt 0
  EXPECT_TRUE(g_started.empty()) << "minutes already checked do not run twice";
  EXPECT_EQ(next, last);
  Wake(next, At(2026, 3, 2, 12, 31), &next);
  EXPECT_EQ(g_started, Started{"me:every"});
  EXPECT_EQ(next, At(2026, 3, 2, 12, 31));
}

TEST_F(CrondWakeup, AFailedStartIsRetriedAtTheNextWakeup) {
  g_fail_start = true;
  auto log = Wake(At(2026, 3, 2, 12, 0, 50), At(2026, 3, 2, 12, 1));
  EXPECT_TRUE(Has(log, LOG_LV_DBG, "USER me pid   0 cmd every"));
  // The value -1 keeps the job marked as due. The wake-up from 12:01:00 to 12:01:10 reaches no new
  // minute, so its start can come only from this mark.
  EXPECT_EQ(d.st.files.front().jobs.back().pid, -1);
  g_fail_start = false;
  Wake(At(2026, 3, 2, 12, 1), At(2026, 3, 2, 12, 1, 10));
  EXPECT_EQ(g_started, Started{"me:every"});
}

TEST_F(CrondWakeup, ADirectoryChangeRescansAtOnce) {
  d.Write("me", "* * * * * changed\n");
  // Any time that differs from the stored dir_mtime triggers the rescan; a fixed one does not
  // depend on how fast the test runs.
  struct utimbuf tb = {1000000000, 1000000000};
  ASSERT_EQ(utime(d.path().c_str(), &tb), 0);
  Wake(At(2026, 3, 2, 12, 0, 50), At(2026, 3, 2, 12, 1));
  EXPECT_EQ(g_started, Started{"me:changed"});
  EXPECT_EQ(d.st.dir_mtime, 1000000000);
}

TEST_F(CrondWakeup, TheSixtiethWakeupRescans) {
  d.Write("me", "* * * * * changed\n");
  struct stat sb;
  ASSERT_EQ(stat(d.path().c_str(), &sb), 0);
  d.st.dir_mtime = sb.st_mtime;  // an edit in place leaves the directory's time
  time_t t = At(2026, 3, 2, 12, 0, 5);
  // Makes 59 wake-ups of ten seconds, from 12:00:05 to 12:09:55, all still using the old crontab.
  for (int i = 1; i < 60; i++, t += 10) Wake(t, t + 10);
  EXPECT_EQ(std::count(g_started.begin(), g_started.end(), "me:changed"), 0);
  g_running.clear();
  // The 60th wake-up reaches minute 12:10 and rescans before it picks the jobs, so "changed"
  // starts in this same call.
  Wake(t, t + 60);
  EXPECT_EQ(std::count(g_started.begin(), g_started.end(), "me:changed"), 1);
}

TEST_F(CrondWakeup, UpdateFileIsReadAtTheWakeup) {
  d.Write("me", "* * * * * updated\n");
  struct stat sb;
  d.Write("cron.update", "me\n");
  ASSERT_EQ(stat(d.path().c_str(), &sb), 0);
  // Taken after both writes, so the directory's time cannot cause the reread; only cron.update
  // can.
  d.st.dir_mtime = sb.st_mtime;
  Wake(At(2026, 3, 2, 12, 0, 50), At(2026, 3, 2, 12, 1));
  EXPECT_EQ(g_started, Started{"me:updated"});
  // The update file is gone once it has been read.
  EXPECT_NE(access((d.path() + "/cron.update").c_str(), F_OK), 0);
}

TEST_F(CrondWakeup, AMissingDirectoryEndsTheRun) {
  std::string gone = d.path() + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  d.st.dir_abs = gone;
  d.st.dir_mtime = 1;
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  FdCapture cap(2);
  // Calls RunApplet directly, since Wake drops the status and the captured stderr that are checked
  // here.
  int st = RunApplet("crond", {}, [&](int, char **) {
    crond_wakeup(d.st, At(2026, 3, 2, 12, 0, 50), At(2026, 3, 2, 12, 1), &step);
    return 0;
  });
  EXPECT_EQ(st, 1);
  EXPECT_EQ(cap.Text(), "crond: can't change directory to '" + gone + "': No such file or directory\n");
}

}  // namespace
