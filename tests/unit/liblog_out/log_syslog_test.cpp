// Tests of the syslog output against listeners on 127.0.0.1 in the test: the
// message form over UDP and TCP, priorities by level, the time prefix cut,
// reconnection, refused URLs and names, and the facility/priority words.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "common/capture.h"
#include "liblog/log2.h"
#include "liblog/log_syslog.h"

namespace {

// A listening socket on 127.0.0.1 with an ephemeral (or given) port.
struct Listener {
  // Stays at or returns to -1 when the port cannot be bound, which callers check before using the
  // listener.
  int fd = -1;
  int port = 0;
  Listener(int type, int want_port = 0) {
    fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)want_port);
    int one = 1;
    // Must come before bind to have an effect; it lets a fixed port be bound again while old
    // connections on it are still timing out.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
      return;
    }
    socklen_t len = sizeof a;
    // With want_port 0 the kernel picks the port, so the real number is read back for the URL.
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    // Datagram sockets do not listen. For streams the backlog lets a client connect and send
    // before the test calls accept.
    if (type == SOCK_STREAM) listen(fd, 4);
  }
  ~Listener() {
    if (fd >= 0) close(fd);
  }
  std::string url(const char *scheme) const { return std::string(scheme) + "://127.0.0.1:" + std::to_string(port); }
};

// Waits up to five seconds. It is also true when the peer has closed, in which case recv returns 0
// and ends the loop in recv_stream.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 5000) == 1;
}

// One datagram, its terminating NUL included.
std::string recv_dgram(int fd) {
  if (!readable(fd)) return "(nothing)";
  char buf[2048];
  ssize_t n = recv(fd, buf, sizeof buf, 0);
  // Built from the byte count, since a plain C string would lose the final NUL that the tests
  // check.
  return n > 0 ? std::string(buf, (size_t)n) : "(error)";
}

// Bytes of a stream up to and including the first NUL.
std::string recv_stream(int fd) {
  std::string out;
  char c;
  while (readable(fd) && recv(fd, &c, 1, 0) == 1) {
    out += c;
    if (c == 0) break;
  }
  return out;
}

// Gives the name expected in a message: "unknown" takes the place of a host name that is empty or
// "(none)".
std::string host_name() {
  char h[128] = "";
  gethostname(h, sizeof h);
  std::string s = h;
  return s.empty() || s == "(none)" ? "unknown" : s;
}

TEST(Syslog, UdpMessageForAnInfoLineWithTheDefaultFlags) {
  Listener rx(SOCK_DGRAM);
  ASSERT_GE(rx.fd, 0);
  log2_t *log = log2_new();  // default prefix flags: the time of day comes first
  log_net_t n;
  log_net_init(&n, log);
  ASSERT_EQ(log_net_open(&n, rx.url("udp").c_str()), 0);
  // Opening only stores the target; the connection is made by the first write, which moves the
  // state to connected.
  EXPECT_EQ(n.state, LOG_NET_CONFIGURED);
  EXPECT_EQ(n.kinds, LOG_NET_KIND_DGRAM);
  const char *line = "10:11:12 [4242] fn(): hello\n";
  EXPECT_GT(log_net_write(&n, LOG_LV_INFO, "pal", line, -1), 0);
  EXPECT_EQ(n.state, LOG_NET_CONNECTED);
  std::string m = recv_dgram(rx.fd);
  // The nine characters "10:11:12 " are missing here: the default flags tell the output that the
  // line starts with a time, and the message has one in its own header.
  std::string want_tail = host_name() + " pal[" + std::to_string(getpid()) + "]: [4242] fn(): hello\n";
  // The day of the month is padded with a blank, so its first place may be a space.
  std::regex form("^<14>[A-Z][a-z][a-z] [ 1-3][0-9] \\d\\d:\\d\\d:\\d\\d ");
  EXPECT_TRUE(std::regex_search(m, form)) << m;
  // Checked first because the subtraction below would wrap around for a message that is too short.
  ASSERT_GE(m.size(), want_tail.size() + 1);
  EXPECT_EQ(m.substr(m.size() - want_tail.size() - 1), want_tail + std::string(1, '\0'));
  log_net_close(&n);
  EXPECT_EQ(n.state, LOG_NET_OFF);
  EXPECT_EQ(log_net_write(&n, LOG_LV_INFO, "pal", line, -1), 0);  // off: nothing sent
  log2_exit(log);
}

TEST(Syslog, PrioritiesByLevelAndTimePrefixCut) {
  Listener rx(SOCK_DGRAM);
  ASSERT_GE(rx.fd, 0);
  log2_t *log = log2_new();
  unsigned ms_flags = LOG_PF_TIME_MS | LOG_PF_FUNC;
  // The length to cut follows from the logger's flags: "10:11:12.345 " has 13 characters, against
  // 9 for a time without milliseconds.
  log2_ioctl(log, LOG_CTL_FLAGS, &ms_flags, sizeof ms_flags);
  log_net_t n;
  log_net_init(&n, log);
  ASSERT_EQ(log_net_open(&n, rx.url("udp").c_str()), 0);
  struct {
    int level;
    const char *pri;
  } rows[] = {{LOG_LV_CRIT, "<10>"}, {LOG_LV_ERR, "<11>"},  {LOG_LV_WARN, "<12>"}, {LOG_LV_NOTI, "<13>"},
              {LOG_LV_INFO, "<14>"}, {LOG_LV_DBG, "<15>"}, {LOG_LV_VERB, "<15>"}};
  // The number is 8 for the user facility plus the severity, so crit is 8 + 2 = 10 and info 8 + 6
  // = 14. Debug is the lowest severity, so verb shares 15 with it.
  for (auto &r : rows) {
    ASSERT_GT(log_net_write(&n, r.level, nullptr, "10:11:12.345 fn(): x\n", -1), 0);
    // Each message is received before the next is sent, so a reply cannot be matched with the
    // wrong row.
    std::string m = recv_dgram(rx.fd);
    EXPECT_EQ(m.rfind(r.pri, 0), 0u) << m;
    // 13 characters of time with milliseconds are cut; a missing tag is "<someone>".
    EXPECT_NE(m.find(" <someone>[" + std::to_string(getpid()) + "]: fn(): x\n"), std::string::npos) << m;
  }
  log_net_close(&n);
  log2_exit(log);
}

TEST(Syslog, TcpMessagesAndReconnection) {
  Listener srv(SOCK_STREAM);
  ASSERT_GE(srv.fd, 0);
  log_net_t n;
  log_net_init(&n, nullptr);  // no logger: nothing is cut from the line
  ASSERT_EQ(log_net_open(&n, srv.url("tcp").c_str()), 0);
  EXPECT_EQ(n.kinds, LOG_NET_KIND_STREAM);
  // The write succeeds before accept is called, because the kernel completes the connection from
  // the backlog.
  ASSERT_GT(log_net_write(&n, LOG_LV_WARN, "net", "one\n", -1), 0);
  ASSERT_TRUE(readable(srv.fd));
  int c1 = accept(srv.fd, nullptr, nullptr);
  ASSERT_GE(c1, 0);
  std::string m = recv_stream(c1);
  EXPECT_EQ(m.rfind("<12>", 0), 0u);
  // Five bytes are compared: the four of "one" with its newline, and the NUL that separates
  // messages in the stream.
  EXPECT_EQ(m.substr(m.size() - 5), std::string("one\n") + '\0');
  // The server drops the connection: a later line reconnects and arrives.
  close(c1);
  bool arrived = false;
  // A write just after the peer's close can still succeed locally and be lost, as the error
  // appears only once the peer's reset arrives. Several lines are therefore sent, with up to 200
  // ms for a new connection after each.
  for (int i = 0; i < 5 && !arrived; i++) {
    log_net_write(&n, LOG_LV_WARN, "net", "two\n", -1);
    pollfd p{srv.fd, POLLIN, 200};
    if (poll(&p, 1, 200) == 1) {
      int c2 = accept(srv.fd, nullptr, nullptr);
      ASSERT_GE(c2, 0);
      std::string m2 = recv_stream(c2);
      arrived = m2.find("two\n") != std::string::npos;
      close(c2);
    }
  }
  EXPECT_TRUE(arrived);
  log_net_close(&n);
}

TEST(Syslog, RefusedUrlsAndNames) {
  log_net_t n;
  log_net_init(&n, nullptr);
  {
    FdCapture log;
    // The port exceeds 65535, so the parser refuses the URL. Its message must not repeat the
    // password contained in it.
    EXPECT_EQ(log_net_open(&n, "udp://u:secret@h:99999"), -1);
    std::string t = log.Text();
    EXPECT_NE(t.find("url_parser"), std::string::npos);
    EXPECT_EQ(t.find("secret"), std::string::npos);
  }
  EXPECT_EQ(n.state, LOG_NET_OFF);
  // Names are looked up at the first write, so opening succeeds even for this one; the "invalid"
  // domain is reserved and never resolves.
  ASSERT_EQ(log_net_open(&n, "udp://name.invalid:514"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(log_net_write(&n, LOG_LV_INFO, "t", "x\n", -1), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("failed to resolve name name.invalid port 514"), std::string::npos) << err;
  EXPECT_EQ(n.state, LOG_NET_CONFIGURED);  // a later line tries again
  log_net_close(&n);
}

// Without a port the well-known services are used: "syslog" for datagrams,
// and "syslog-conn" (601 where the services file lacks it) for streams.
TEST(Syslog, ServicesWhenNoPortIsGiven) {
  struct {
    int type;
    int port;
    int kinds;
  } rows[] = {{SOCK_DGRAM, 514, LOG_NET_KIND_DGRAM}, {SOCK_STREAM, 601, LOG_NET_KIND_STREAM}};
  for (auto &r : rows) {
    Listener l(r.type, r.port);
    // Ports below 1024 often need privileges and may be in use, so a row that cannot be bound is
    // skipped and not failed.
    if (l.fd < 0) {
      GTEST_LOG_(INFO) << "port " << r.port << " cannot be bound here; skipped";
      continue;
    }
    // A null port makes syslog_open choose the service from the kind of socket.
    int fd = syslog_open("127.0.0.1", nullptr, r.kinds);
    ASSERT_GE(fd, 0) << r.port;
    EXPECT_GT(syslog_write(nullptr, fd, "user.info", "t", "hi\n"), 0);
    if (r.type == SOCK_DGRAM) {
      EXPECT_NE(recv_dgram(l.fd).find("t[" + std::to_string(getpid()) + "]: hi\n"), std::string::npos);
    } else {
      ASSERT_TRUE(readable(l.fd));
      int c = accept(l.fd, nullptr, nullptr);
      EXPECT_NE(recv_stream(c).find("hi\n"), std::string::npos);
      close(c);
    }
    close(fd);
  }
}

// Facility values are already shifted by three bits: local0 is 16 * 8 = 128 and auth 4 * 8 = 32.
// Names match in any case. Digits are taken as they stand without a shift, up to 24, while "2x"
// and the empty word give -1.
TEST(Syslog, DecodeWords) {
  struct {
    const char *name;
    bool facility;
    int value;
  } rows[] = {
      {"auth", true, 32},      {"AUTHPRIV", true, 80}, {"local0", true, 128}, {"local7", true, 184},
      {"user", true, 8},       {"mark", true, 192},    {"24", true, 24},      {"25", true, -1},
      {"2x", true, -1},        {"", true, -1},         {"nosuch", true, -1},  {"emerg", false, 0},
      {"Warning", false, 4},   {"none", false, 16},    {"16", false, 16},     {"error", false, 3},
      {"panic", false, 0},     {"debug", false, 7},
  };
  for (auto &r : rows)
    EXPECT_EQ(syslog_decode(r.name, r.facility ? syslog_facility_names : syslog_priority_names), r.value) << r.name;
  EXPECT_EQ(syslog_decode(nullptr, syslog_priority_names), -1);
}

TEST(Syslog, UnknownPriorityWords) {
  Listener rx(SOCK_DGRAM);
  ASSERT_GE(rx.fd, 0);
  int fd = syslog_open("127.0.0.1", std::to_string(rx.port).c_str(), LOG_NET_KIND_DGRAM);
  ASSERT_GE(fd, 0);
  testing::internal::CaptureStderr();
  // An unknown word is reported on standard error but does not stop the message, which goes out
  // with the priority -1.
  EXPECT_GT(syslog_write(nullptr, fd, "nosuch.info", "t", "a\n"), 0);
  EXPECT_GT(syslog_write(nullptr, fd, "user.loud", "t", "b\n"), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unknown facility name: nosuch"), std::string::npos);
  EXPECT_NE(err.find("unknown priority name: loud"), std::string::npos);
  EXPECT_EQ(recv_dgram(rx.fd).rfind("<-1>", 0), 0u);
  EXPECT_EQ(recv_dgram(rx.fd).rfind("<-1>", 0), 0u);
  EXPECT_GT(syslog_write(nullptr, fd, "local3.err", "t", "c\n"), 0);
  // local3 is 19 * 8 = 152 and err is 3, which makes 155.
  EXPECT_EQ(recv_dgram(rx.fd).rfind("<155>", 0), 0u);
  close(fd);
}

}  // namespace
