// The shell session over a named pipe, run on a second thread and driven by
// a client on the test's thread: answers with CR LF and the end byte, the
// session's end, and names held by planted files refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "common/log_hook.h"
#include "libnet/net_conn.h"
#include "libpal/os/posix/os_npipe.h"
#include "libsh/libsh_cmd.h"
#include "libsh/libsh_loop.h"

namespace {

class PipeSession : public testing::Test {
 protected:
  std::string name, p0, p1;
  int rc = 99;
  std::thread server;
  os_name_pipe_cli_t *cli = nullptr;

  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    libsh_init(nullptr);
    name = "qxsh_sess_" + std::to_string(getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    p0 = "/tmp/" + name + "_0";
    p1 = "/tmp/" + name + "_1";
    unlink(p0.c_str());
    unlink(p1.c_str());
  }
  void TearDown() override {
    if (cli) os_name_pipe_cli_close(cli);
    if (server.joinable()) server.join();
    unlink(p0.c_str());
    unlink(p1.c_str());
  }
  // Starts the session and connects to it.
  void Start() {
    os_name_pipe_srv_close(os_name_pipe_srv_open(name.c_str()));  // the FIFOs, for the client to find
    server = std::thread([this] { rc = libsh_pipe_loop(name.c_str()); });
    cli = os_name_pipe_cli_open(name.c_str());
    ASSERT_NE(cli, nullptr);
  }
  // The client side goes through a connection of the pipe-client type.
  net_conn_t Conn() {
    net_conn_t c{};
    c.type = NET_PIPE_CLI_TYPE;
    c.handle = cli;
    return c;
  }
  void Send(const std::string &text) {
    net_conn_t c = Conn();
    ASSERT_EQ(net_write(&c, text.data(), (int)text.size()), (int)text.size());
  }
  // One command's answer: the bytes up to its end byte; "<end>" when the
  // session closed its side first.
  std::string Answer() {
    std::string out;
    net_conn_t conn = Conn();
    for (;;) {
      int got;
      int c = net_getc(&conn, &got);
      if (c < 0 || !got) return out + "<end>";
      if (c == 0) return out;
      out += (char)c;
    }
  }
};

const std::string kHint = "Type `help` to learn how to use prompt\r\n";

}  // namespace

TEST_F(PipeSession, RunsTheClientsLinesUntilQuit) {
  Start();
  Send("echo hi\n");
  EXPECT_EQ(Answer(), "hi\r\n");
  Send("echo a;echo b\r\n");
  EXPECT_EQ(Answer(), "a\r\n");
  EXPECT_EQ(Answer(), "b\r\n");
  // An empty line runs and writes nothing; the next answer is the echo's.
  Send("\n");
  Send("echo x\n");
  EXPECT_EQ(Answer(), "x\r\n");
  Send("nosuch arg\n");
  EXPECT_EQ(Answer(), "command not found: [nosuch]\r\n" + kHint);
  EXPECT_EQ(libsh_pipe_exit(), -1);  // no way to stop the server here: the session goes on
  Send("echo still\n");
  EXPECT_EQ(Answer(), "still\r\n");
  Send("quit\n");
  std::string rest;
  do rest = Answer();
  while (rest != "<end>");
  server.join();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(libsh_pipe_exit(), 0);  // no session any more
  struct stat st{};
  ASSERT_EQ(lstat(p0.c_str(), &st), 0);  // the FIFOs stay, owner-only
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(PipeSession, EndsWhenTheClientLeaves) {
  Start();
  Send("echo one\n");
  EXPECT_EQ(Answer(), "one\r\n");
  os_name_pipe_cli_close(cli);
  cli = nullptr;
  server.join();
  EXPECT_EQ(rc, 0);
}

TEST_F(PipeSession, PlantedNamesAreRefused) {
  for (const std::string &planted : {p0, p1}) {
    SCOPED_TRACE(planted);
    unlink(p0.c_str());
    unlink(p1.c_str());
    if (planted == p0) {
      int fd = open(p0.c_str(), O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, "echo pwned\n", 11), 11);
      close(fd);
    } else {
      ASSERT_EQ(symlink("/etc/passwd", p1.c_str()), 0);
    }
    LogHook log;
    EXPECT_EQ(libsh_pipe_loop(name.c_str()), -1);
    EXPECT_TRUE(log.Has(LOG_LV_ERR, "mish", "os_name_pipe_srv_open [" + name + "] error: "));
    struct stat st{};
    ASSERT_EQ(lstat(planted.c_str(), &st), 0);
    EXPECT_FALSE(S_ISFIFO(st.st_mode));  // left as it was
  }
}

// Without a client a server connection neither reads nor writes (nothing
// blocks), and closing the connection leaves the server to its owner.
TEST_F(PipeSession, ServerConnectionWithoutClient) {
  os_name_pipe_srv_t *srv = os_name_pipe_srv_open(name.c_str());
  ASSERT_NE(srv, nullptr);
  net_conn_t c{};
  c.type = NET_PIPE_SRV_TYPE;
  c.handle = srv;
  char buf[4];
  EXPECT_EQ(net_read(&c, buf, sizeof buf), -1);
  EXPECT_EQ(net_write(&c, "x", 1), -1);
  EXPECT_EQ(net_close(&c), 0);
  EXPECT_EQ(c.handle, srv);
  os_name_pipe_srv_close(srv);
}
