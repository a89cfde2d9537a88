// Tests of named pipes (server and client on two threads, the FIFOs' mode,
// names held by foreign files refused) and of name resolution.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "common/log_hook.h"
#include "libpal/network/resolve.h"
#include "libpal/os/posix/os_npipe.h"

namespace {

// A pipe name of its own per test; its FIFOs (or planted files) are removed
// afterwards.
class Npipe : public testing::Test {
 protected:
  std::string name, p0, p1;
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    name = "qxsh_npipe_" + std::to_string(getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    p0 = std::string("/tmp/") + name + "_0";
    p1 = std::string("/tmp/") + name + "_1";
    unlink(p0.c_str());
    unlink(p1.c_str());
  }
  void TearDown() override {
    unlink(p0.c_str());
    unlink(p1.c_str());
  }
  mode_t mode_of(const std::string &path) {
    struct stat st{};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
  }
  void plant_file(const std::string &path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "keep\n", 5), 5);
    close(fd);
  }
  std::string file_text(const std::string &path) {
    char buf[64] = {};
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    return std::string(buf, n > 0 ? (size_t)n : 0);
  }
};

}  // namespace

TEST_F(Npipe, ServerMakesOwnerOnlyFifosWhateverTheUmask) {
  for (mode_t mask : {0000, 0022, 0277}) {
    mode_t old = umask(mask);
    os_name_pipe_srv_t *srv = os_name_pipe_srv_open(name.c_str());
    umask(old);
    ASSERT_NE(srv, nullptr);
    EXPECT_STREQ(srv->path_0, p0.c_str());
    EXPECT_STREQ(srv->path_1, p1.c_str());
    EXPECT_EQ(srv->rfd, 0);
    EXPECT_EQ(srv->wfd, 0);
    for (const std::string &p : {p0, p1}) {
      EXPECT_TRUE(S_ISFIFO(mode_of(p)));
      EXPECT_EQ(mode_of(p) & 07777, 0600u) << std::oct << mask;
    }
    EXPECT_EQ(os_name_pipe_srv_close(srv), 0);  // never connected: no descriptor
  }
  // A FIFO of the user's own that others could open is made anew, owner-only
  // (someone may hold the old one open).
  chmod(p0.c_str(), 0666);
  struct stat before{};
  ASSERT_EQ(lstat(p0.c_str(), &before), 0);
  int held = open(p0.c_str(), O_RDWR | O_NONBLOCK);
  os_name_pipe_srv_t *srv = os_name_pipe_srv_open(name.c_str());
  ASSERT_NE(srv, nullptr);
  EXPECT_EQ(mode_of(p0) & 07777, 0600u);
  struct stat after{};
  ASSERT_EQ(lstat(p0.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  close(held);
  EXPECT_EQ(os_name_pipe_srv_kill(srv), -1);
  EXPECT_EQ(os_name_pipe_srv_check(srv), 0);
  os_name_pipe_srv_close(srv);
}

TEST_F(Npipe, ClientAndServerTalkBothWays) {
  os_name_pipe_srv_t *srv = os_name_pipe_srv_open(name.c_str());
  ASSERT_NE(srv, nullptr);
  std::string got_by_server;
  std::thread server([&] {
    EXPECT_TRUE(os_name_pipe_srv_is_connect(srv));
    char buf[16] = {};
    ssize_t n = os_name_pipe_srv_read(srv, buf, sizeof buf);
    got_by_server.assign(buf, n > 0 ? (size_t)n : 0);
    EXPECT_EQ(os_name_pipe_srv_write(srv, "pong", 4), 4);
  });
  os_name_pipe_cli_t *cli = os_name_pipe_cli_open(name.c_str());
  ASSERT_NE(cli, nullptr);
  EXPECT_EQ(os_name_pipe_cli_write(cli, "ping", 4), 4);
  char buf[16] = {};
  EXPECT_EQ(os_name_pipe_cli_read(cli, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "pong");
  server.join();
  EXPECT_EQ(got_by_server, "ping");
  EXPECT_EQ(os_name_pipe_cli_close(cli), 0);
  // The client has gone: the server reads the end of data.
  EXPECT_EQ(os_name_pipe_srv_read(srv, buf, sizeof buf), 0);
  EXPECT_EQ(os_name_pipe_srv_close(srv), 0);
  EXPECT_TRUE(S_ISFIFO(mode_of(p0)));  // the FIFOs stay
}

TEST_F(Npipe, ServerWithoutClientNeitherReadsNorWrites) {
  os_name_pipe_srv_t *srv = os_name_pipe_srv_open(name.c_str());
  ASSERT_NE(srv, nullptr);
  char c;
  EXPECT_EQ(os_name_pipe_srv_read(srv, &c, 1), -1);
  EXPECT_EQ(os_name_pipe_srv_write(srv, "x", 1), -1);
  os_name_pipe_srv_close(srv);
}

// Anything under a pipe's name but the user's own FIFO is never opened, and
// left as it is.
TEST_F(Npipe, PlantedNamesAreRefused) {
  struct Case {
    const char *what;
    int which;  // 0 or 1: the planted name
  } cases[] = {{"file", 0}, {"file", 1}, {"link", 0}, {"link", 1}, {"foreign fifo", 0}};
  std::string target = "/tmp/" + name + "_target";
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.which));
    unlink(p0.c_str());
    unlink(p1.c_str());
    unlink(target.c_str());
    const std::string &planted = c.which ? p1 : p0;
    if (!strcmp(c.what, "file")) {
      plant_file(planted);
    } else if (!strcmp(c.what, "link")) {
      plant_file(target);
      ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
      ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
    }
    errno = 0;
    EXPECT_EQ(os_name_pipe_srv_open(name.c_str()), nullptr);
    EXPECT_EQ(errno, EPERM);
    if (c.which == 0) {
      // (With "_1" planted the client would first wait for a reader of "_0".)
      LogHook log;
      EXPECT_EQ(os_name_pipe_cli_open(name.c_str()), nullptr);
      EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "open [" + p0 + "] error: "));
    }
    if (strcmp(c.what, "foreign fifo") != 0) {
      EXPECT_EQ(file_text(strcmp(c.what, "link") ? planted : target), "keep\n");
    }
  }
  unlink(target.c_str());
}

// A file put under the name after the server made its FIFOs is refused when
// the server opens it.
TEST_F(Npipe, FilePlantedAfterOpenIsRefusedAtConnect) {
  os_name_pipe_srv_t *srv = os_name_pipe_srv_open(name.c_str());
  ASSERT_NE(srv, nullptr);
  unlink(p0.c_str());
  plant_file(p0);
  LogHook log;
  EXPECT_EQ(os_name_pipe_srv_wait_connect(srv), -1);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "open [" + p0 + "] error: "));
  EXPECT_FALSE(os_name_pipe_srv_is_connect(srv));
  EXPECT_EQ(srv->rfd, 0);
  os_name_pipe_srv_close(srv);
  EXPECT_EQ(file_text(p0), "keep\n");
}

TEST_F(Npipe, ClientWithoutFifosFails) {
  LogHook log;
  EXPECT_EQ(os_name_pipe_cli_open(name.c_str()), nullptr);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "open [" + p0 + "] error: "));
}

TEST(Resolve, NamesToAddresses) {
  os_ipaddr_t a{};
  a.family = OS_IPADDR_FAMILY_IPV4;
  a.port = 80;
  ASSERT_TRUE(os_addrinfo_addr("localhost", &a));
  char text[OS_IPADDR_CSTR_MAXN];
  EXPECT_STREQ(os_ipaddr_cstr(&a, text, sizeof text), "127.0.0.1:80");
  os_ipaddr_t any{};
  EXPECT_TRUE(os_addrinfo_addr("localhost", &any));
  EXPECT_TRUE(any.family == OS_IPADDR_FAMILY_IPV4 || any.family == OS_IPADDR_FAMILY_IPV6);
  EXPECT_EQ(any.port, 0);
  os_ipaddr_t bad{};
  EXPECT_FALSE(os_addrinfo_addr("name.invalid", &bad));
  LogHook log;
  EXPECT_FALSE(os_addrinfo_addr(nullptr, &bad));
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "expr[name && addr]"));
}

TEST(Resolve, AddressesToNames) {
  os_ipaddr_t a{};
  ASSERT_TRUE(os_ipaddr_set(&a, "127.0.0.1", 0, OS_IPADDR_FAMILY_IPV4));
  char name[256];
  ASSERT_EQ(os_addrinfo_name(&a, name, sizeof name), name);
  EXPECT_STREQ(name, "localhost");
  // A documentation address has no reverse name; no numeric form instead.
  ASSERT_TRUE(os_ipaddr_set(&a, "192.0.2.1", 0, OS_IPADDR_FAMILY_IPV4));
  EXPECT_EQ(os_addrinfo_name(&a, name, sizeof name), nullptr);
  LogHook log;
  EXPECT_EQ(os_addrinfo_name(&a, name, 0), nullptr);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "expr[addr && name && maxn]"));
}

TEST(Resolve, NoActiveIpv4HereAndTheBufferStays) {
  char buf[16] = "untouched";
  EXPECT_EQ(os_get_active_ipv4_imp(buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "untouched");
}
