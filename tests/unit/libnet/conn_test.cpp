// Connections: the memory pipe, line reading, URL opening and its errors,
// and TCP connections to peers on 127.0.0.1: refused, timed out, aborted,
// read time-outs, aborts from another thread and a peer's close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "libnet/net_conn.h"
#include "libnet/net_mem.h"
#include "libnet/net_sock.h"
#include "libpal/basic/verror.h"
#include "libpal/network/sock.h"
#include "libpal/os/posix/os_serial.h"
#include "libpal/os/posix/pl_clock.h"
#include "peers.h"

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t) {
  return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

std::string Url(int port, const std::string &scheme = "tcp", const std::string &query = "") {
  return scheme + "://127.0.0.1:" + std::to_string(port) + "/" + (query.empty() ? "" : "?" + query);
}

// A listening socket whose backlog is full: a further connect is never answered.
struct Stalled {
  int lfd = -1;
  std::vector<int> clients;
  int port = 0;
  Stalled() {
    lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(lfd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    // The smallest backlog is requested, so that the few connections below are enough to fill it;
    // nothing ever accepts them.
    listen(lfd, 0);
    socklen_t len = sizeof a;
    getsockname(lfd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    for (int i = 0; i < 4; i++) {
      // Non-blocking, because a connect that finds the queue full would otherwise hold up the
      // constructor itself.
      int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a);
      clients.push_back(c);
    }
    // Gives the handshakes time to finish, so the queue is full before a test tries its own
    // connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~Stalled() {
    for (int c : clients) close(c);
    close(lfd);
  }
};

TEST(MemPipe, WriteReadAndDropOfReadBytes) {
  net_conn_t nc{};
  verror_t err{};
  ASSERT_EQ(net_open2(&nc, "net://mem", &err), 0);
  EXPECT_EQ(nc.type, NET_MEM_TYPE);
  char buf[8] = {};
  // An empty pipe returns 0 at once and does not wait for data.
  EXPECT_EQ(net_read(&nc, buf, 2), 0);  // nothing written yet
  EXPECT_EQ(net_write(&nc, "abc", 3), 3);
  EXPECT_EQ(net_read(&nc, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "ab");
  // Looks into the pipe behind the handle to check its bookkeeping, which reads and writes alone
  // would not show.
  auto *m = static_cast<const net_mem_pipe_t *>(nc.handle);
  EXPECT_EQ(net_write(&nc, "de", 2), 2);
  // After "abc" was written and two bytes read, only "c" is left; adding "de" makes three bytes,
  // with the read position back at the start.
  EXPECT_EQ(m->size, 3u);  // "ab" was dropped before "de" went in
  EXPECT_EQ(m->rpos, 0u);
  EXPECT_EQ(net_read(&nc, buf, 8), 3);
  EXPECT_EQ(std::string(buf, 3), "cde");
  std::string big(10000, 'x');  // grows past several 4096-byte steps
  EXPECT_EQ(net_write(&nc, big.data(), (int)big.size()), (int)big.size());
  std::string back(10000, 0);
  EXPECT_EQ(net_read(&nc, back.data(), 10000), 10000);
  EXPECT_EQ(back, big);
  EXPECT_EQ(net_write(&nc, "", 0), 0);
  // Writes a single NUL byte, which the pipe treats as ordinary data.
  EXPECT_EQ(net_put0(&nc), 1);
  EXPECT_EQ(net_read(&nc, buf, 8), 1);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(net_close(&nc), 0);
  EXPECT_EQ(nc.handle, nullptr);
}

TEST(MemPipe, LinesThroughGets) {
  net_conn_t nc{};
  verror_t err{};
  ASSERT_EQ(net_open2(&nc, "net://mem", &err), 0);
  const char text[] = "one\r\ntwo\n\nthree";
  // The array's own terminator is left out, so the last line ends with the data and not with a
  // NUL.
  net_write(&nc, text, sizeof text - 1);
  char line[64];
  // The result is the length without the line end, and "\r\n" is removed as a whole.
  EXPECT_EQ(net_gets(&nc, line, sizeof line), 3);
  EXPECT_STREQ(line, "one");
  EXPECT_EQ(net_gets(&nc, line, sizeof line), 3);
  EXPECT_STREQ(line, "two");
  // A blank line returns 1 although the text is empty, because 0 means that nothing was left to
  // read.
  EXPECT_EQ(net_gets(&nc, line, sizeof line), 1);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(net_gets(&nc, line, sizeof line), 5);
  EXPECT_STREQ(line, "three");
  EXPECT_EQ(net_gets(&nc, line, sizeof line), 0);
  net_write(&nc, "a\nb\0c", 5);
  // This variant ends at a NUL instead of a newline, so the newline stays in the text and the
  // length is 3.
  EXPECT_EQ(net_gets0(&nc, line, sizeof line), 3);
  EXPECT_STREQ(line, "a\nb");
  net_write(&nc, "too long\n", 9);
  // A line that does not fit the buffer is an error and is not returned in part.
  EXPECT_EQ(net_gets(&nc, line, 4), -1);
  net_close(&nc);
}

TEST(Open, UrlErrors) {
  struct Row {
    const char *url;
    int result, code;
    const char *text;
  } rows[] = {
      {"tcp://127.0.0.1:99999/", -1, -2, "url syntax error"},
      {"ftp://127.0.0.1:21/", -1, -37, "unkouwn protocol"},
      {"file:///etc/passwd", -1, -37, "unkouwn protocol"},
      {"tcp://127.0.0.1/", -1, -2, "needs to specify the port"},
      {"tcp://127.0.0.1:1/?proxy_url=socks5://127.0.0.1", -2, -2, "proxy port is empty"},
      {"tcp://127.0.0.1:1/?proxy_url=ftp://127.0.0.1:21", -1, -2, "proxy protocol [ftp] Unsupported\n"},
  };
  // The result and the error code are separate: a proxy without a port returns -2 where the other
  // rows return -1, while code -2 also covers a bad port and a missing one.
  for (const Row &r : rows) {
    net_conn_t nc{};
    verror_t err{};
    EXPECT_EQ(net_open2(&nc, r.url, &err), r.result) << r.url;
    EXPECT_EQ(err.code, r.code) << r.url;
    EXPECT_STREQ(verror_msg(&err), r.text) << r.url;
  }
}

TEST(Open, EchoAndTimeouts) {
  Peer echo(PyPeer("echo"));
  ASSERT_TRUE(echo.ok());
  net_conn_t nc{};
  verror_t err{};
  ASSERT_EQ(net_open2(&nc, Url(echo.port(), "tcp", "read_timeout=1").c_str(), &err), 0) << verror_msg(&err);
  EXPECT_EQ(nc.type, NET_TCP_TYPE);
  // The query gives seconds and the connection keeps milliseconds.
  EXPECT_EQ(nc.read_timeout, 1000);
  EXPECT_EQ(net_printf(&nc, "hello %d\n", 42), 9);
  char line[64];
  EXPECT_EQ(net_gets(&nc, line, sizeof line), 8);
  EXPECT_STREQ(line, "hello 42");
  // Nothing more comes: the read gives up after the read time-out.
  auto t = Clock::now();
  char buf[4];
  // A time-out gives 0, which sets it apart from the -1 of an abort or a closed connection.
  EXPECT_EQ(net_read(&nc, buf, 4), 0);
  EXPECT_GE(MsSince(t), 900);
  EXPECT_LT(MsSince(t), 3000);
  // Part of a request comes back: the bytes so far.
  EXPECT_EQ(net_write(&nc, "xy", 2), 2);
  // Four bytes are asked for and two arrive; the call waits out the time-out for the rest and then
  // returns the two.
  EXPECT_EQ(net_read(&nc, buf, 4), 2);
  // net_readn: the first byte with the connection's time-out, the rest with its own.
  EXPECT_EQ(net_write(&nc, "z", 1), 1);
  t = Clock::now();
  EXPECT_EQ(net_readn(&nc, buf, 4, 300), 1);
  // One byte came back and the wait for the others took about 300 ms. The limit of 900 shows that
  // the connection's own 1000 ms were not used for them.
  EXPECT_LT(MsSince(t), 900);
  // The shorter time-out applied to that call only.
  EXPECT_EQ(nc.read_timeout, 1000);
  EXPECT_EQ(net_close(&nc), 0);
  EXPECT_EQ(nc.handle, nullptr);
}

TEST(Open, PeerClosedGivesBytesThenMinusOne) {
  Peer greet(PyPeer("greet", "bye"));
  ASSERT_TRUE(greet.ok());
  net_conn_t nc{};
  verror_t err{};
  ASSERT_EQ(net_open2(&nc, Url(greet.port()).c_str(), &err), 0);
  sock_kill((os_socket_t)(intptr_t)nc.handle, 1);  // our end is done: the peer's echo loop ends and closes
  char buf[16];
  // The close is met while 13 bytes are still wanted. The three received are returned first and
  // the close is noted in the disconnected flag, so the next read and write give -1.
  EXPECT_EQ(net_read(&nc, buf, 16), 3);
  EXPECT_EQ(std::string(buf, 3), "bye");
  EXPECT_EQ(nc.disconnected, 1);
  EXPECT_EQ(net_read(&nc, buf, 16), -1);
  EXPECT_EQ(net_write(&nc, "x", 1), -1);
  net_close(&nc);
  EXPECT_EQ(nc.disconnected, 0);
}

TEST(Open, SecureSchemeRefusedAfterConnect) {
  // A live peer is needed: the connection is made before the scheme is refused, and a closed port
  // would give "connection refused" instead.
  Peer echo(PyPeer("echo"));
  ASSERT_TRUE(echo.ok());
  for (const char *scheme : {"https", "tcps", "qxps"}) {
    net_conn_t nc{};
    verror_t err{};
    EXPECT_EQ(net_open2(&nc, Url(echo.port(), scheme).c_str(), &err), -1);
    EXPECT_EQ(err.code, -37);
    EXPECT_STREQ(verror_msg(&err), "ssl support is not enabled");
  }
}

TEST(Connect, RefusedBeforeTheTimeout) {
  int port = FreePort();  // nothing listens there
  net_conn_t nc{};
  verror_t err{};
  auto t = Clock::now();
  EXPECT_EQ(net_open2(&nc, Url(port).c_str(), &err), -1);
  EXPECT_EQ(err.code, -461);
  EXPECT_STREQ(verror_msg(&err), "connection refused");
  // A refusal is an answer from the host, so the call must return at once and not wait out its
  // time-out.
  EXPECT_LT(MsSince(t), 1000);
}

TEST(Connect, TimeoutOnAPortThatNeverAnswers) {
  Stalled st;
  net_conn_t nc{};
  verror_t err{};
  auto t = Clock::now();
  EXPECT_EQ(net_open2(&nc, Url(st.port, "tcp", "connect_timeout=1").c_str(), &err), -1);
  EXPECT_EQ(err.code, -40);
  EXPECT_STREQ(verror_msg(&err), "connection timeout");
  EXPECT_GE(MsSince(t), 950);
  EXPECT_LT(MsSince(t), 2500);
  // net_open puts its time-out (ms, rounded up to seconds) into the query.
  t = Clock::now();
  // The 1 ms is rounded up to one second, so the call may take about that long before it fails.
  EXPECT_EQ(net_open(&nc, Url(st.port).c_str(), 1), -1);
  EXPECT_LT(MsSince(t), 2500);
}

TEST(Connect, AbortFromAnotherThread) {
  Stalled st;
  net_abort_t ctrl{};
  net_conn_t nc{};
  nc.abort_ctrl = &ctrl;
  verror_t err{};
  std::thread stopper([&] {
    // The delay lets the connect get under way, so that the abort interrupts a wait and is not
    // found at the start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Stored atomically because the connecting thread reads the flag at the same time.
    __atomic_store_n(&ctrl.abort, 1, __ATOMIC_RELAXED);
  });
  auto t = Clock::now();
  EXPECT_EQ(net_open2(&nc, Url(st.port, "tcp", "connect_timeout=20").c_str(), &err), -1);
  // The thread refers to local variables of the test and has to end before they are reused.
  stopper.join();
  EXPECT_EQ(err.code, -14);
  EXPECT_STREQ(verror_msg(&err), "connection aborted");
  EXPECT_LT(MsSince(t), 2000);
  // The callback of the abort control is asked too.
  ctrl = {0, [](void *arg, int) { return ++*static_cast<int *>(arg) > 2; }, nullptr};
  int calls = 0;
  ctrl.arg = &calls;
  EXPECT_EQ(net_open2(&nc, Url(st.port, "tcp", "connect_timeout=20").c_str(), &err), -1);
  EXPECT_EQ(err.code, -14);
  // The callback counts its calls and returns true when the count exceeds 2. A total of three
  // shows that it is asked repeatedly during the wait and not again after it has said yes.
  EXPECT_EQ(calls, 3);
}

TEST(Read, AbortFromAnotherThread) {
  Peer echo(PyPeer("echo"));
  ASSERT_TRUE(echo.ok());
  // The first pass sets the flag of the connection itself, the second the one in the shared abort
  // control; both have to end a waiting read.
  for (int via_ctrl = 0; via_ctrl < 2; via_ctrl++) {
    net_abort_t ctrl{};
    net_conn_t nc{};
    nc.abort_ctrl = &ctrl;
    verror_t err{};
    ASSERT_EQ(net_open2(&nc, Url(echo.port(), "tcp", "read_timeout=30").c_str(), &err), 0);
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      __atomic_store_n(via_ctrl ? &ctrl.abort : &nc.abort, 1, __ATOMIC_RELAXED);
    });
    auto t = Clock::now();
    char buf[4];
    // With a time-out of 30 seconds, a return within two seconds can only come from the abort.
    EXPECT_EQ(net_read(&nc, buf, 4), -1);
    stopper.join();
    EXPECT_LT(MsSince(t), 2000);
    EXPECT_EQ(net_sock_last_status(), -70);
    // The flags stay set after an abort and would stop the next call too, so they are cleared
    // before the connection is used again.
    nc.abort = 0;
    ctrl.abort = 0;
    EXPECT_EQ(net_write(&nc, "ok", 2), 2);  // the connection itself is still good
    EXPECT_EQ(net_read(&nc, buf, 2), 2);
    net_close(&nc);
  }
}

// A TCP connection with a TLS context goes through its own procedures, else
// through the process-wide pair.
std::string g_tls_seen;
int TlsWrite(net_conn_t *, const void *data, int n) {
  g_tls_seen.append(static_cast<const char *>(data), (size_t)n);
  return n;
}
int TlsRead(net_conn_t *, void *buf, int n) {
  memset(buf, 'r', (size_t)n);
  return n;
}
int TlsWriteOwn(net_conn_t *, const void *, int n) {
  g_tls_seen += "own";
  return n;
}

TEST(Tls, ProceduresOfTheConnectionOrTheProcess) {
  net_ssl_set_proc(TlsRead, TlsWrite);
  net_conn_t nc{};
  nc.type = NET_TLS_TYPE;
  int ctx = 0;
  nc.tls = &ctx;
  EXPECT_EQ(net_write(&nc, "ab", 2), 2);
  char buf[3];
  EXPECT_EQ(net_read(&nc, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "rrr");
  // Replaces the writer for this connection only; the process-wide one is still installed but no
  // longer called for it.
  net_conn_set_ssl_proc(&nc, nullptr, TlsWriteOwn);
  EXPECT_EQ(net_write(&nc, "cd", 2), 2);
  // "ab" came through the process-wide writer and "own" from the connection's, in that order.
  EXPECT_EQ(g_tls_seen, "abown");
  // The pair is shared by the whole process, so it is removed for the tests that follow.
  net_ssl_set_proc(nullptr, nullptr);
}

TEST(Serial, ReadsAndWritesThePort) {
  // A pseudo-terminal takes the place of the device: the test acts at the master end, and the
  // other end is opened as the serial port. Access must be granted and unlocked before that open.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int fd = os_serial_open(ptsname(master), 9600);
  ASSERT_GE(fd, 0);
  net_conn_t nc{};
  nc.type = NET_SERIAL_TYPE;
  // The handle holds the descriptor plus one, so that descriptor 0 does not become a null handle.
  nc.handle = (void *)(intptr_t)(fd + 1);
  nc.read_timeout = 200;
  EXPECT_EQ(net_write(&nc, "AT\r", 3), 3);
  char buf[8];
  EXPECT_EQ(read(master, buf, sizeof buf), 3);
  EXPECT_EQ(write(master, "OK", 2), 2);
  EXPECT_EQ(net_read(&nc, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "OK");
  EXPECT_EQ(net_read(&nc, buf, 2), 0);  // nothing within the read time-out
  EXPECT_EQ(net_close(&nc), -1);        // the port belongs to whoever opened it
  // net_close leaves the port open and reports -1, so the descriptor is closed here by its owner.
  os_serial_close(fd);
  close(master);
}

TEST(Udp, ConnectedSocket) {
  int rx = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(rx, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(rx, reinterpret_cast<sockaddr *>(&a), &len);
  verror_t err{};
  os_socket_t s = sock_udp_open("127.0.0.1", ntohs(a.sin_port), &err);
  // A failed open is reported as 0, not as the -1 of the system call.
  ASSERT_NE(s, 0);
  // The open has already fixed the destination, so sending needs no address.
  EXPECT_EQ(sock_send(s, "ping", 4), 4);
  char buf[8];
  EXPECT_EQ(recv(rx, buf, sizeof buf, 0), 4);
  sock_close(s);
  close(rx);
  EXPECT_EQ(sock_udp_open("no-such-host.invalid", 9, &err), 0);
  EXPECT_STREQ(verror_msg(&err), "addrinfo_addr no-such-host.invalid failed");
}

}  // namespace
