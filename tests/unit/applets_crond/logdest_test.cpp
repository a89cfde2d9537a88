// Where crond's messages go: errors also reach the system log (a real start
// that fails, and the levels passed on); with "-L" the file is the stderr.
#include <syslog.h>

#include <fstream>
#include <iterator>
#include <utility>

#include "crond_fixture.h"

namespace {

// Points crond at a spool directory that does not exist and checks where the resulting messages
// land: system log, stderr or log file. The syslog tests swap the function pointer crond_syslog
// for a recorder that fills g_syslog, so each clears that list first and puts the saved pointer
// back. The log file tests capture descriptor 2 and compare it with the file named by -L.
std::vector<std::pair<int, std::string>> g_syslog;
void RecordSyslog(int priority, const char *text) { g_syslog.emplace_back(priority, text); }

TEST(CrondSyslog, ErrorsOfARunReachTheSystemLog) {
  g_syslog.clear();
  auto *saved = crond_syslog;
  crond_syslog = RecordSyslog;
  uint8_t mode = bb_log_mode;
  int st = RunApplet("crond", {"-f", "-c", "/nonexistent-crond-dir"}, crond_main);
  bb_log_mode = mode;
  // Empties both sink slots, so a sink left by the run cannot carry messages of later tests to the
  // system log once crond_syslog is restored.
  log2_ioctl(nullptr, LOG_CTL_SINK_LO, nullptr, 0);
  log2_ioctl(nullptr, LOG_CTL_SINK_HI, nullptr, 0);
  closelog();
  crond_syslog = saved;
  EXPECT_EQ(st, 1);
  // Must be an ASSERT: the lines below index g_syslog[0].
  ASSERT_EQ(g_syslog.size(), 1u);
  EXPECT_EQ(g_syslog[0].first, LOG_ERR);
  const std::string want = "can't change directory to '/nonexistent-crond-dir': No such file or directory";
  EXPECT_EQ(g_syslog[0].second.substr(g_syslog[0].second.size() - want.size()), want) << g_syslog[0].second;
}

TEST(CrondSyslog, OnlyErrAndCritPass) {
  g_syslog.clear();
  auto *saved = crond_syslog;
  crond_syslog = RecordSyslog;
  // The lengths count the line feed (10 and 9), yet the recorded text comes without it; "critical"
  // has none and passes unchanged.
  crond_syslog_sink(LOG_LV_WARN, "tag", "a warning\n", 10);
  crond_syslog_sink(LOG_LV_ERR, "tag", "an error\n", 9);
  crond_syslog_sink(LOG_LV_CRIT, "tag", "critical", 8);
  crond_syslog = saved;
  EXPECT_EQ(g_syslog, (std::vector<std::pair<int, std::string>>{{LOG_ERR, "an error"}, {LOG_CRIT, "critical"}}));
}

TEST(CrondLogFile, MessagesGoToTheFileOfL) {
  TmpDir d;
  std::string log = d / "crond.log";
  // Existing content shows that the log is appended to, not truncated.
  d.Write("crond.log", "before\n");
  FdCapture cap(2);
  int st = RunApplet("crond", {"-f", "-L", log, "-c", "/nonexistent-crond-dir"}, crond_main);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(cap.Text(), "");
  std::ifstream f(log);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "before\ncrond: can't change directory to '/nonexistent-crond-dir': No such file or directory\n");
}

TEST(CrondLogFile, AFileThatCannotBeOpenedIsReported) {
  FdCapture cap(2);
  int st = RunApplet("crond", {"-f", "-L", "/nonexistent-crond-dir/log", "-c", "/nonexistent-crond-dir"}, crond_main);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(cap.Text(),
            "crond: can't open '/nonexistent-crond-dir/log': No such file or directory\n"
            "crond: can't change directory to '/nonexistent-crond-dir': No such file or directory\n");
}

}  // namespace
