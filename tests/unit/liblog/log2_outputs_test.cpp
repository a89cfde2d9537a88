// The logger's outputs behind the log call: the log file receives the line
// without its time and thread prefix, syslog the whole line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "liblog/log_capture.h"
#include "libpal/memory/os_malloc.h"

namespace {

std::string ReadFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LogOutputs, FileGetsTheLineBuilderText) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char dir[] = "/tmp/qxlogfXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/t.log";
  log2_t *l = NewCollectingLogger(LOG_PF_DEFAULT);
  ASSERT_EQ(log2_set_file(l, path.c_str()), 0);
  EXPECT_EQ(log2_get_file_name(l), path);
  EXPECT_GE(log2_get_file_fd(l), 0);
  // LOG_FLAG_ERRNO appends the text of errno, so errno is set directly before the call; another
  // library call in between could change it.
  errno = ENOENT;
  log2_printf(l, LOG_LV_WARN | LOG_FLAG_ERRNO, "net", "f.cpp", 3, "opener", "open x: ");
  // Without a function name the "name(): " part is left out. Neither this text nor the one above
  // ends in a newline, yet both lines in the file do.
  log2_printf(l, LOG_LV_INFO, "pal", "f.cpp", 4, nullptr, "plain");
  int off = 0;
  log2_ioctl(l, LOG_CTL_FILE_ON, &off, sizeof off);
  log2_printf(l, LOG_LV_INFO, "pal", "f.cpp", 5, "fn", "not in the file\n");
  std::string text = ReadFile(path);
  // date time.us LEVEL pid --- [thread] tag, then the builder's text.
  std::regex line1("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6} WARN  \\d+ --- \\[[^\\]]+\\] net "
                   "opener\\(\\): open x: No such file or directory\n");
  std::regex line2("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6} INFO  \\d+ --- \\[[^\\]]+\\] pal plain\n");
  // If the text has no newline, npos + 1 wraps to 0, the first part is empty and the match below
  // fails.
  size_t cut = text.find('\n') + 1;
  EXPECT_TRUE(std::regex_match(text.substr(0, cut), line1)) << text;
  // regex_match must consume the whole remainder, so this also proves that the third line, logged
  // with the file output off, was not written.
  EXPECT_TRUE(std::regex_match(text.substr(cut), line2)) << text;
  char *dump = log2_dump(l);
  EXPECT_NE(std::string(dump).find("log_file_name=" + path + "\n"), std::string::npos) << dump;
  EXPECT_NE(std::string(dump).find("log_file_enale_out=0\n"), std::string::npos) << dump;
  // The dump belongs to the caller and is released with os_free.
  os_free(dump);
  log2_exit(l);
  unlink(path.c_str());
  // rmdir removes only an empty directory, so the log file is unlinked first.
  rmdir(dir);
}

TEST(LogOutputs, FileSettingsThroughControlCodes) {
  log2_t *l = log2_new();
  int cap = 1000, num = 3;
  EXPECT_EQ(log2_ioctl(l, LOG_CTL_FILE_SIZE, &cap, sizeof cap), 0);
  log2_info_t info;
  log2_get_info(l, &info);
  EXPECT_EQ(info.file_max_size, 1024);  // never below 1024
  EXPECT_EQ(log2_ioctl(l, LOG_CTL_FILE_NUM, &num, sizeof num), 0);
  EXPECT_EQ(log2_ioctl(l, LOG_CTL_FILE, nullptr, 0), -1);
  EXPECT_EQ(log2_ioctl(l, LOG_CTL_BSVLOG, "udp://127.0.0.1:9", 0), -1);
  log2_exit(l);
}

TEST(LogOutputs, SyslogGetsTheLine) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  socklen_t alen = sizeof a;
  // The port was left at 0 for the kernel to choose; getsockname reads back the number that goes
  // into the URL.
  getsockname(s, reinterpret_cast<sockaddr *>(&a), &alen);
  std::string url = "udp://127.0.0.1:" + std::to_string(ntohs(a.sin_port));

  log2_t *l = NewCollectingLogger(LOG_PF_TIME | LOG_PF_FUNC);
  ASSERT_EQ(log2_ioctl(l, LOG_CTL_SYSLOG, url.c_str(), 0), 0);
  int on = 1;
  log2_ioctl(l, LOG_CTL_SYSLOG_ON, &on, sizeof on);
  log2_info_t info;
  log2_get_info(l, &info);
  EXPECT_STREQ(info.syslog_url, url.c_str());
  log2_printf(l, LOG_LV_INFO, "lue", "f", 1, "fn", "to syslog\n");
  pollfd p = {s, POLLIN, 0};
  // The socket was bound before the line was logged, so the datagram waits in its queue. The limit
  // of ten seconds turns a lost message into a failure instead of a hang.
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  char buf[2048];
  ssize_t n = recv(s, buf, sizeof buf - 1, 0);
  ASSERT_GT(n, 0);
  buf[n] = 0;
  std::string msg = buf;
  // The priority number is the facility plus the severity: user is 8 and info is 6, so 14.
  EXPECT_EQ(msg.rfind("<14>", 0), 0u) << msg;
  // The logger was given LOG_PF_TIME, but the function name follows "]: " directly: the time of
  // the line is cut, as the syslog header carries its own.
  EXPECT_NE(msg.find(" lue[" + std::to_string(getpid()) + "]: fn(): to syslog\n"), std::string::npos) << msg;
  log2_exit(l);
  close(s);
}

}  // namespace
