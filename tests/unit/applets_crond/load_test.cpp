// crond's crontab loader on fixture directories: settings lines, skipped and
// dropped lines, the line limits, names with a ".", unknown users, the owner
// and mode checks of files and of the directory, and "cron.update".
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "crond_fixture.h"

namespace {

// The two channels are kept apart because crond uses both: parse errors and line limits go to
// standard error, refused files and directories to the log.
struct Outcome {
  std::vector<LogCall> log;
  std::string err;
};

// Runs fn inside an applet run with the log and the standard error recorded.
template <class Fn>
Outcome InApplet(Fn fn) {
  Outcome o;
  FdCapture cap(2);
  {
    LogHook rec;
    RunApplet("crond", {}, [&](int, char **) {
      fn();
      return 0;
    });
    // The calls are copied out while the hook is still alive, since rec ends with this block.
    o.log = rec.calls();
  }
  o.err = cap.Text();
  return o;
}

// Returns the first record of the user with the wanted deleted flag. The pointer leads into
// st.files, so it must be fetched again after a reload or a rescan.
const cron_file *Find(const crond_state &st, const std::string &user, bool deleted = false) {
  for (const auto &f : st.files)
    if (f.user == user && f.deleted == deleted) return &f;
  return nullptr;
}

// A null record gives an empty list, so a crontab that was not loaded fails the comparison instead
// of crashing the test.
std::vector<std::string> Commands(const cron_file *f) {
  std::vector<std::string> out;
  if (f)
    for (const auto &j : f->jobs) out.push_back(j.command);
  return out;
}

bool Logged(const Outcome &o, int level, const std::string &text) {
  return std::any_of(o.log.begin(), o.log.end(), [&](const LogCall &c) { return c.level == level && c.text == text; });
}

TEST(CrondLoad, SettingsCommentsShortAndBadLines) {
  CrondDir d;
  // A setting holds for the job lines below it: the first job has neither, the second has both,
  // and the third has lost the shell but keeps the path. "1 2 3 4" has too few fields and no job
  // comes of it.
  d.Write("me",
          "# a comment\n"
          "MAILTO=me@example.org\n"
          "* * * * * first # the comment is cut\n"
          "SHELL=/bin/bash\n"
          "PATH=/opt/bin:/usr/bin\n"
          "0 12 * * *   second   with  words\n"
          "1 2 3 4\n"
          "61 * * * * never\n"
          "SHELL=\n"
          "\t*/5 * * jan sun third\n");
  Outcome o = InApplet([&] { load_crontab(d.st, "me"); });
  const cron_file *f = Find(d.st, "me");
  ASSERT_NE(f, nullptr);
  // Blanks between the fifth field and the command are dropped, but those within the command are
  // kept; a comment is cut off together with the blank before it.
  EXPECT_EQ(Commands(f), (std::vector<std::string>{"first", "second   with  words", "third"}));
  auto j = f->jobs.begin();
  EXPECT_FALSE(j->shell);
  EXPECT_FALSE(j->path);
  ++j;
  EXPECT_EQ(j->shell.value_or("-"), "/bin/bash");
  EXPECT_EQ(j->path.value_or("-"), "/opt/bin:/usr/bin");
  EXPECT_EQ(j->min[0], 1);
  EXPECT_EQ(j->hrs[12], 1);
  ++j;
  EXPECT_FALSE(j->shell);  // "SHELL=" gives the default back
  EXPECT_EQ(j->path.value_or("-"), "/opt/bin:/usr/bin");
  // A freshly loaded job has pid 0, meaning that it is neither running nor due.
  EXPECT_EQ(j->pid, 0);
  // The comparison is exact, so it also proves that the short line is dropped without a message.
  EXPECT_EQ(o.err, "crond: user me: parse error at 61\n");
  EXPECT_TRUE(Logged(o, LOG_LV_VERB, "user:me entry:MAILTO=me@example.org"));
  // Only the first word of a job line appears in the entry, here the minute field "*".
  EXPECT_TRUE(Logged(o, LOG_LV_VERB, "user:me entry:*"));
  auto entry = std::find_if(o.log.begin(), o.log.end(), [](const LogCall &c) { return c.text == "user:me entry:*"; });
  ASSERT_NE(entry, o.log.end());
  // The whole record is compared, source position included, so moving the log call away from 470
  // or to another function breaks this test.
  EXPECT_EQ(*entry, (LogCall{8, "tag", "src/lib/applets/miscutils/crond", 470, "load_crontab", "user:me entry:*"}));
}

TEST(CrondLoad, ReloadReplacesTheRecord) {
  CrondDir d;
  d.Write("me", "* * * * * one\n");
  InApplet([&] { load_crontab(d.st, "me"); });
  d.Write("me", "* * * * * two\n* * * * * three\n");
  InApplet([&] { load_crontab(d.st, "me"); });
  // The old record had no running job, so the reload removes it at once and does not keep it
  // beside the new one.
  ASSERT_EQ(d.st.files.size(), 1u);
  EXPECT_EQ(Commands(Find(d.st, "me")), (std::vector<std::string>{"two", "three"}));
}

std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "* * * * * job" + std::to_string(i) + "\n";
  return s;
}

TEST(CrondLoad, LineLimitOfOrdinaryUsers) {
  CrondDir d;
  // 255 job lines are exactly the limit. The comment in front would make it 256 lines, so a loader
  // that counted comments would lose job254 and print a message.
  d.Write("me", "# comments are not lines\n" + Lines(255));
  Outcome o = InApplet([&] { load_crontab(d.st, "me"); });
  EXPECT_EQ(Find(d.st, "me")->jobs.size(), 255u);
  EXPECT_EQ(o.err, "");
  d.Write("me", Lines(300));
  o = InApplet([&] { load_crontab(d.st, "me"); });
  // The first 255 of the 300 lines are kept, job0 to job254, and one message stands for all the
  // lines dropped after them.
  EXPECT_EQ(Find(d.st, "me")->jobs.size(), 255u);
  EXPECT_EQ(Find(d.st, "me")->jobs.back().command, "job254");
  EXPECT_EQ(o.err, "crond: user me: too many lines\n");
}

TEST(CrondLoad, LineLimitOfRoot) {
  if (!IsRoot()) GTEST_SKIP() << "a crontab of root must belong to root";
  CrondDir d;
  // The limit for root is 65534. This load is exactly at it, and the one below has a single line
  // more, so both sides of the edge are checked.
  d.Write("root", Lines(65534));
  Outcome o = InApplet([&] { load_crontab(d.st, "root"); });
  EXPECT_EQ(Find(d.st, "root")->jobs.size(), 65534u);
  EXPECT_EQ(o.err, "");
  d.Write("root", Lines(65535));
  o = InApplet([&] { load_crontab(d.st, "root"); });
  EXPECT_EQ(Find(d.st, "root")->jobs.size(), 65534u);
  EXPECT_EQ(o.err, "crond: user root: too many lines\n");
}

TEST(CrondLoad, RescanSkipsDottedNamesAndUnknownUsers) {
  CrondDir d;
  d.Write("me", "* * * * * mine\n");
  d.Write("me.bak", "* * * * * backup\n");
  d.Write(".me", "* * * * * hidden\n");
  d.Write("ghost", "* * * * * nobody\n");
  // The name of this file has a dot as well, so the scan never takes it for a crontab.
  d.Write("cron.update", "me\n");
  Outcome o = InApplet([&] { crond_rescan(d.st); });
  ASSERT_EQ(d.st.files.size(), 1u);
  EXPECT_EQ(Commands(Find(d.st, "me")), std::vector<std::string>{"mine"});
  EXPECT_TRUE(Logged(o, LOG_LV_ERR, "ignoring file 'ghost' (no such user)"));
  auto it = std::find_if(o.log.begin(), o.log.end(),
                         [](const LogCall &c) { return c.text.find("ghost") != std::string::npos; });
  ASSERT_NE(it, o.log.end());
  // The reported line number is fixed here too, so edits above the log call in the loader can make
  // this fail.
  EXPECT_EQ(it->line, 438);
  EXPECT_EQ(it->func, "load_crontab");
  EXPECT_NE(access((d.path() + "/cron.update").c_str(), F_OK), 0) << "a rescan removes cron.update";
}

TEST(CrondLoad, FilesThatOthersControlAreRefused) {
  CrondDir d;
  d.Write("target", "* * * * * via-link\n");
  // The file behind the link is an ordinary one of the test user, so the refusal can only come
  // from the link itself.
  ASSERT_EQ(symlink("target", (d.path() + "/me").c_str()), 0);
  // Without root the file belongs to the test user, who is neither alice nor root, so the owner
  // check fails in that case as well.
  d.Write("alice", "* * * * * not-alice\n");
  if (IsRoot()) {
    ASSERT_EQ(chown((d.path() + "/alice").c_str(), 4243, 4243), 0);  // neither alice nor root
  }
  struct Case {
    const char *name;
    std::string why;
  } cases[] = {{"me", "not a regular file"}, {"alice", "unsafe owner or mode"}};
  for (const auto &c : cases) {
    Outcome o = InApplet([&] { load_crontab(d.st, c.name); });
    EXPECT_EQ(Find(d.st, c.name), nullptr) << c.name;
    EXPECT_TRUE(Logged(o, LOG_LV_ERR, std::string("ignoring file '") + c.name + "' (" + c.why + ")")) << c.name;
  }
  // The link is removed first, so that the next Write creates a regular file under this name.
  unlink((d.path() + "/me").c_str());
  // 0620 lets the group write, 0602 everybody else, 0666 both. Each of them is refused, since
  // whoever can write the file decides what runs as this user.
  for (mode_t mode : {0620, 0602, 0666}) {
    d.Write("me", "* * * * * writable\n", mode);
    Outcome o = InApplet([&] { load_crontab(d.st, "me"); });
    EXPECT_EQ(Find(d.st, "me"), nullptr) << std::oct << mode;
    EXPECT_TRUE(Logged(o, LOG_LV_ERR, "ignoring file 'me' (unsafe owner or mode)")) << std::oct << mode;
  }
  unlink((d.path() + "/me").c_str());
  // The pipe has no writer, so a plain blocking open for reading would never return; the loader
  // has to refuse it without waiting.
  ASSERT_EQ(mkfifo((d.path() + "/me").c_str(), 0600), 0);
  Outcome o = InApplet([&] { load_crontab(d.st, "me"); });
  EXPECT_EQ(Find(d.st, "me"), nullptr);
  EXPECT_TRUE(Logged(o, LOG_LV_ERR, "ignoring file 'me' (not a regular file)"));
  unlink((d.path() + "/me").c_str());
  d.Write("me", "* * * * * readable by all is fine\n", 0644);
  InApplet([&] { load_crontab(d.st, "me"); });
  EXPECT_NE(Find(d.st, "me"), nullptr);
}

TEST(CrondLoad, RootMayOwnAnotherUsersCrontab) {
  if (!IsRoot()) GTEST_SKIP() << "needs files owned by root";
  CrondDir d;
  // The test runs as root here, so the new file belongs to root; after the chown it belongs to
  // 4242, alice's id in the fixture. Either owner is accepted.
  d.Write("alice", "* * * * * as-alice\n");
  InApplet([&] { load_crontab(d.st, "alice"); });
  EXPECT_EQ(Commands(Find(d.st, "alice")), std::vector<std::string>{"as-alice"});
  ASSERT_EQ(chown((d.path() + "/alice").c_str(), 4242, 4242), 0);
  InApplet([&] { load_crontab(d.st, "alice"); });
  EXPECT_EQ(Commands(Find(d.st, "alice")), std::vector<std::string>{"as-alice"});
}

TEST(CrondLoad, AnUnsafeDirectoryLoadsNothing) {
  CrondDir d;
  d.Write("me", "* * * * * mine\n");
  // Everybody may now write to the directory and so replace any file in it. The crontab itself is
  // in order, but nothing is loaded.
  ASSERT_EQ(chmod(d.path().c_str(), 0777), 0);
  Outcome o = InApplet([&] { crond_rescan(d.st); });
  EXPECT_TRUE(d.st.files.empty());
  EXPECT_TRUE(Logged(o, LOG_LV_ERR, "ignoring directory '" + d.path() + "' (unsafe owner or mode)"));
  ASSERT_EQ(chmod(d.path().c_str(), 0775), 0);  // writable by its group is allowed
  InApplet([&] { crond_rescan(d.st); });
  EXPECT_EQ(d.st.files.size(), 1u);
  if (IsRoot()) {
    // The mode is put right again, so that the owner is the only reason left for a refusal.
    ASSERT_EQ(chmod(d.path().c_str(), 0755), 0);
    ASSERT_EQ(chown(d.path().c_str(), 4242, 4242), 0);
    o = InApplet([&] { crond_rescan(d.st); });
    // One record was loaded just before, so a refused scan also drops what an earlier scan had
    // accepted.
    EXPECT_TRUE(d.st.files.empty());
    EXPECT_TRUE(Logged(o, LOG_LV_ERR, "ignoring directory '" + d.path() + "' (unsafe owner or mode)"));
    ASSERT_EQ(chown(d.path().c_str(), 0, 0), 0);
  }
}

TEST(CrondLoad, UpdateFileReloadsTheUsersItNames) {
  CrondDir d;
  d.Write("me", "* * * * * old\n");
  InApplet([&] { crond_rescan(d.st); });
  d.Write("me", "* * * * * new\n");
  // Only the first word of a line is taken as a user name, and the empty line is passed over.
  d.Write("cron.update", "me and the rest is ignored\n\n");
  InApplet([&] { crond_check_updates(d.st); });
  EXPECT_EQ(Commands(Find(d.st, "me")), std::vector<std::string>{"new"});
  // The file is removed once it has been handled; otherwise the next check would load the same
  // users again.
  EXPECT_NE(access((d.path() + "/cron.update").c_str(), F_OK), 0);
  d.Write("me", "* * * * * newer\n");
  InApplet([&] { crond_check_updates(d.st); });  // no update file: nothing reloads
  EXPECT_EQ(Commands(Find(d.st, "me")), std::vector<std::string>{"new"});
}

TEST(CrondLoad, RecordsWithRunningJobsStayDeletedUntilTheyEnd) {
  CrondDir d;
  d.Write("me", "* * * * * running\n* * * * * idle\n* * * * * due\n");
  InApplet([&] { crond_rescan(d.st); });
  auto j = d.st.files.front().jobs.begin();
  // The pids stand for the three states: above 0 is running, 0 is idle and -1 is due to start.
  // 4321 is only a number here, not a process of the test.
  j->pid = 4321;
  (++j)->pid = 0;
  (++j)->pid = -1;
  d.st.files.front().wants_starting = true;
  InApplet([&] { crond_rescan(d.st); });
  ASSERT_EQ(d.st.files.size(), 2u);
  const cron_file *old = Find(d.st, "me", true);
  ASSERT_NE(old, nullptr);
  // Only the running job stays in the deleted record, so that its end can still be noticed. The
  // due job goes and the flag is cleared, so nothing more is started from the old record.
  EXPECT_EQ(Commands(old), std::vector<std::string>{"running"});
  EXPECT_FALSE(old->wants_starting);
  EXPECT_EQ(Commands(Find(d.st, "me")), (std::vector<std::string>{"running", "idle", "due"}));
  // The deleted record is at the back, because the reloaded one was put in front of it. With no
  // running job left, the next rescan can drop it.
  d.st.files.back().jobs.front().pid = 0;  // it ended
  InApplet([&] { crond_rescan(d.st); });
  EXPECT_EQ(d.st.files.size(), 1u);
}

}  // namespace
