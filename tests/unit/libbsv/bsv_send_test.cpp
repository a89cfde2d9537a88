// The binary log sender through the logger: datagrams received on a UDP
// socket of the test's own (127.0.0.1, an ephemeral port), plain and
// enciphered, the flags that ask for a packet, the key setting and closing
// while the opening thread is still at work.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libbsv/bsv.h"
#include "libbsv/bsv_send.h"
#include "liblog/log2.h"
#include "liblog/log_bsv.h"
#include "libpal/memory/os_malloc.h"

namespace {

std::mutex g_lines_lock;
std::vector<std::string> g_lines;

void sink(int, const char *tag, const char *text, int len) {
  std::lock_guard<std::mutex> hold(g_lines_lock);
  g_lines.push_back(std::string(tag) + ": " + std::string(text, (size_t)len));
}

bool saw_line(const std::string &part) {
  std::lock_guard<std::mutex> hold(g_lines_lock);
  for (auto &l : g_lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

class BsvSend : public ::testing::Test {
 protected:
  void SetUp() override {
    bsv_log_attach();
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    ASSERT_EQ(getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &n), 0);
    port_ = ntohs(a.sin_port);
    log_ = log2_new();
    ASSERT_NE(log_, nullptr);
    int off = 0;
    uint32_t bare = 0;  // lines without a prefix
    log2_ioctl(log_, LOG_CTL_SHELL_ON, &off, sizeof off);
    log2_ioctl(log_, LOG_CTL_FLAGS, &bare, sizeof bare);
    log2_ioctl(log_, LOG_CTL_SINK_HI, reinterpret_cast<const void *>(sink), 0);
    log2_ioctl(log_, LOG_CTL_SINK_LO, reinterpret_cast<const void *>(sink), 0);
    std::lock_guard<std::mutex> hold(g_lines_lock);
    g_lines.clear();
  }
  void TearDown() override {
    if (log_) log2_exit(log_);
    close(fd_);
    bsv_net_set_crypt(0);
    bsv_net_reset_key();
    bsv_exit();
    log2_set_bsv_ops(nullptr);
  }
  std::string Url(const char *scheme, const char *query = "") {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + query;
  }
  // The next datagram within ms, or an empty one.
  std::vector<uint8_t> Recv(int ms = 5000) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return {};
    std::vector<uint8_t> buf(2048);
    ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
    buf.resize(n > 0 ? (size_t)n : 0);
    return buf;
  }
  // The message of a received packet, or "" when it does not parse.
  static std::string Message(std::vector<uint8_t> p) {
    if (bsv_parse_net_type(p.data(), (int)p.size()) != 5) return "";
    bsv_net_t n;
    bsv_log_t lg;
    if (bsv_net_unpack(p.data(), (int)p.size(), &n) != 0) return "";
    if (bsv_log_unpack(n.data, (size_t)n.data_len, nullptr, &lg) != 0) return "";
    return lg.msg;
  }
  int fd_ = -1;
  int port_ = 0;
  log2_t *log_ = nullptr;
};

TEST_F(BsvSend, PlainPacketsFollowTheFlags) {
  ASSERT_EQ(log2_ioctl(log_, LOG_CTL_BSVLOG, Url("udp").c_str(), 0), 0);
  log2_printf(log_, 0x406, "app", "f.cpp", 1, "fn", "both %d", 1);
  std::vector<uint8_t> p = Recv();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p[3], 2);
  EXPECT_EQ(Message(p), "both 1");
  EXPECT_TRUE(saw_line("app: both 1\n"));

  log2_printf(log_, 0x806, "app", "f.cpp", 2, "fn", "binary only");
  p = Recv();
  EXPECT_EQ(Message(p), "binary only");
  EXPECT_FALSE(saw_line("binary only"));

  log2_printf(log_, 6, "app", "f.cpp", 3, "fn", "text only");
  log2_printf(log_, 0x406, "bsv", "f.cpp", 4, "fn", "own tag");
  EXPECT_TRUE(Recv(300).empty());
  EXPECT_TRUE(saw_line("text only"));

  log2_info_t info;
  ASSERT_EQ(log2_get_info(log_, &info), 0);
  EXPECT_EQ(std::string(info.bsvlog_url), Url("udp"));
  log2_exit(log_);
  log_ = nullptr;
  // The hook went with the logger: a packet now has nowhere to go.
  log2_printf(nullptr, 0x806, "app", "f.cpp", 5, "fn", "after close");
  EXPECT_TRUE(Recv(300).empty());
}

TEST_F(BsvSend, EncipheredPacketsWithTheDefaultAndASetKey) {
  ASSERT_EQ(log2_ioctl(log_, LOG_CTL_BSVLOG, Url("UDPS").c_str(), 0), 0);
  log2_printf(log_, 0x806, "app", "f.cpp", 1, "fn", "secret-ish");
  std::vector<uint8_t> p = Recv();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p[3], 6);
  EXPECT_EQ(std::string(p.begin(), p.end()).find("secret-ish"), std::string::npos);
  EXPECT_EQ(Message(p), "secret-ish");

  const char *hex = "00112233445566778899aabbccddeeff";
  std::string keyed = Url("udps", (std::string("?key=") + hex).c_str());
  ASSERT_EQ(log2_ioctl(log_, LOG_CTL_BSVLOG, keyed.c_str(), 0), 0);
  log2_printf(log_, 0x806, "app", "f.cpp", 2, "fn", "with key");
  p = Recv();
  ASSERT_FALSE(p.empty());
  std::vector<uint8_t> copy = p;
  bsv_net_reset_key();
  EXPECT_EQ(Message(copy), "");  // not readable with the default key
  ASSERT_EQ(bsv_net_set_key_hex(hex), 0);
  EXPECT_EQ(Message(p), "with key");
  // The key never shows in the logger's dump.
  char *dump = log2_dump(log_);
  ASSERT_NE(dump, nullptr);
  EXPECT_EQ(std::string(dump).find(hex), std::string::npos) << dump;
  os_free(dump);
  EXPECT_EQ(log2_ioctl(log_, LOG_CTL_BSVLOG, Url("udps", "?key=0011").c_str(), 0), -1);
}

TEST_F(BsvSend, ClosingAnEarlierSenderKeepsTheLaterOnesHook) {
  log2_t *first = log2_new();
  ASSERT_EQ(log2_ioctl(first, LOG_CTL_BSVLOG, "udp://127.0.0.1:9", 0), 0);
  ASSERT_EQ(log2_ioctl(log_, LOG_CTL_BSVLOG, Url("udp").c_str(), 0), 0);
  log2_exit(first);
  log2_printf(log_, 0x806, "app", "f.cpp", 1, "fn", "still sent");
  EXPECT_EQ(Message(Recv()), "still sent");
}

TEST_F(BsvSend, DefaultPortAndTheUrlsPort) {
  log_bsv_t s;
  log_bsv_init(&s);
  EXPECT_EQ(s.port, 514);
  ASSERT_EQ(log_bsv_udp_open(&s, "udp://127.0.0.1"), 0);
  EXPECT_EQ(s.port, 514);
  EXPECT_STREQ(s.host, "127.0.0.1");
  ASSERT_EQ(log_bsv_udp_open(&s, "udp://127.0.0.1:9000"), 0);
  EXPECT_EQ(s.port, 9000);
  EXPECT_STREQ(log_bsv_get_url(&s), "udp://127.0.0.1:9000");
  log_bsv_close(&s);
  EXPECT_STREQ(log_bsv_get_url(&s), "");
}

TEST_F(BsvSend, ClosingWhileTheThreadOpensLeavesItNothingFreed) {
  uint32_t bare = 0;
  log2_ioctl(nullptr, LOG_CTL_FLAGS, &bare, sizeof bare);
  log2_ioctl(nullptr, LOG_CTL_SINK_HI, reinterpret_cast<const void *>(sink), 0);
  log2_ioctl(nullptr, LOG_CTL_SINK_LO, reinterpret_cast<const void *>(sink), 0);
  ASSERT_EQ(log2_ioctl(log_, LOG_CTL_BSVLOG, "udp://no-such-host.invalid:9", 0), 0);
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 50; i++) log2_printf(log_, 0x806, "app", "f.cpp", i, "fn", "dropped %d", i);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  log2_exit(log_);  // the thread may still be resolving
  log_ = nullptr;
  // A resolver without a reachable server may take its time-outs.
  for (int i = 0; i < 600 && !saw_line("os_udp_open no-such-host.invalid:9 failed"); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int failures = 0;
  {
    std::lock_guard<std::mutex> hold(g_lines_lock);
    for (auto &l : g_lines) failures += l == "bsv: os_udp_open no-such-host.invalid:9 failed\n";
  }
  EXPECT_EQ(failures, 1);
  log2_ioctl(nullptr, LOG_CTL_SINK_HI, nullptr, 0);
  log2_ioctl(nullptr, LOG_CTL_SINK_LO, nullptr, 0);
  uint32_t def = LOG_PF_DEFAULT;
  log2_ioctl(nullptr, LOG_CTL_FLAGS, &def, sizeof def);
}

}  // namespace
