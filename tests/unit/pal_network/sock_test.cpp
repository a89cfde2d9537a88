// Tests of sockets over the loopback interface only: handles, UDP and TCP
// transfers, connect results, the wait, options, pairs and the UDP client.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "common/capture.h"
#include "libpal/network/sock.h"

namespace {

os_ipaddr_t loopback(const char *ip, uint16_t port) {
  os_ipaddr_t a{};
  EXPECT_TRUE(os_ipaddr_set(&a, ip, port, OS_IPADDR_FAMILY_NONE));
  return a;
}

// A socket bound to an ephemeral loopback port, with its address.
struct Bound {
  os_socket_t sock = 0;
  os_ipaddr_t addr{};
  Bound(int type, const char *ip) {
    os_ipaddr_t a = loopback(ip, 0);
    sock = os_socket_init(type, a.family);
    EXPECT_NE(sock, 0);
    EXPECT_TRUE(os_socket_bind(sock, &a));
    EXPECT_TRUE(os_socket_local(sock, &addr));
  }
  ~Bound() {
    if (sock) os_socket_exit(sock);
  }
};

TEST(Socket, HandleIsDescriptorPlusOne) {
  // Make descriptor 0 free, so that the new socket takes it.
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  close(0);
  os_socket_t s = os_socket_init(OS_SOCKET_TYPE_UDP, OS_IPADDR_FAMILY_IPV4);
  EXPECT_EQ(s, 1);
  bool block = true;
  EXPECT_TRUE(os_socket_ctrl(s, OS_SOCKET_CTRL_GET_BLOCK, reinterpret_cast<uintptr_t>(&block)));
  EXPECT_FALSE(block);  // every socket starts non-blocking
  EXPECT_TRUE(os_socket_exit(s));
  dup2(saved, 0);
  close(saved);
  FdCapture log;
  char buf[4];
  EXPECT_EQ(os_socket_recv(0, buf, sizeof buf), -1);  // handle 0 is refused
  EXPECT_NE(log.Text().find("expr[sock && data]: assert failed"), std::string::npos);
}

TEST(Socket, UdpSendAndReceive) {
  for (const char *ip : {"127.0.0.1", "::1"}) {
    Bound rx(OS_SOCKET_TYPE_UDP, ip), tx(OS_SOCKET_TYPE_UDP, ip);
    char buf[64];
    EXPECT_EQ(os_socket_recv(rx.sock, buf, 0), 0);  // size 0: no call
    EXPECT_EQ(os_socket_recv(rx.sock, buf, sizeof buf), 0);  // nothing yet: would block
    EXPECT_EQ(os_socket_usend(tx.sock, &rx.addr, "hello", 5), 5);
    ASSERT_EQ(os_socket_wait(rx.sock, OS_SOCKET_EV_RECV, 5000), OS_SOCKET_EV_RECV);
    os_ipaddr_t from{};
    EXPECT_EQ(os_socket_urecv(rx.sock, &from, buf, sizeof buf), 5);
    EXPECT_EQ(memcmp(buf, "hello", 5), 0);
    EXPECT_TRUE(os_ipaddr_is_equal(&from, &tx.addr)) << ip;

    // Vector forms.
    char a[] = "ab", b[] = "cde";
    os_socket_iov_t out[2] = {{a, 2}, {b, 3}};
    EXPECT_EQ(os_socket_usendv(tx.sock, &rx.addr, out, 2), 5);
    ASSERT_EQ(os_socket_wait(rx.sock, OS_SOCKET_EV_RECV, 5000), OS_SOCKET_EV_RECV);
    char x[3] = {}, y[8] = {};
    os_socket_iov_t in[2] = {{x, 3}, {y, sizeof y}};
    EXPECT_EQ(os_socket_urecvv(rx.sock, &from, in, 2), 5);
    EXPECT_EQ(std::string(x, 3) + std::string(y, 2), "abcde");
  }
}

TEST(Socket, UdpClient) {
  Bound rx(OS_SOCKET_TYPE_UDP, "127.0.0.1");
  os_socket_t c = os_udp_open("127.0.0.1", rx.addr.port);
  ASSERT_NE(c, 0);
  EXPECT_EQ(os_udp_send(c, "ping", 4), 4);
  ASSERT_EQ(os_socket_wait(rx.sock, OS_SOCKET_EV_RECV, 5000), OS_SOCKET_EV_RECV);
  char buf[8];
  EXPECT_EQ(os_socket_recv(rx.sock, buf, sizeof buf), 4);
  EXPECT_EQ(os_udp_close(c), 0);
  FdCapture log;
  EXPECT_EQ(os_udp_open("name.invalid", 514), 0);
  EXPECT_NE(log.Text().find("failed to resolve name name.invalid port 514"), std::string::npos);
}

TEST(Socket, TcpConnectAcceptAndTransfer) {
  for (const char *ip : {"127.0.0.1", "::1"}) {
    Bound srv(OS_SOCKET_TYPE_TCP, ip);
    ASSERT_TRUE(os_socket_listen(srv.sock, 4));
    os_socket_t cli = os_socket_init(OS_SOCKET_TYPE_TCP, srv.addr.family);
    ASSERT_NE(cli, 0);
    int r = os_socket_connect(cli, &srv.addr);
    EXPECT_TRUE(r == 0 || r == 1) << r;
    ASSERT_EQ(os_socket_wait(cli, OS_SOCKET_EV_SEND, 5000), OS_SOCKET_EV_SEND);
    EXPECT_EQ(os_socket_connect(cli, &srv.addr), 1);  // now connected
    ASSERT_EQ(os_socket_wait(srv.sock, OS_SOCKET_EV_RECV, 5000), OS_SOCKET_EV_RECV);
    os_ipaddr_t peer{};
    os_socket_t acc = os_socket_accept(srv.sock, &peer);
    ASSERT_NE(acc, 0);
    os_ipaddr_t cli_addr{};
    ASSERT_TRUE(os_socket_local(cli, &cli_addr));
    EXPECT_TRUE(os_ipaddr_is_equal(&peer, &cli_addr)) << ip;
    bool block = true, nodelay = false;
    EXPECT_TRUE(os_socket_ctrl(acc, OS_SOCKET_CTRL_GET_BLOCK, reinterpret_cast<uintptr_t>(&block)));
    EXPECT_FALSE(block);  // the accepted socket is non-blocking too
    EXPECT_TRUE(os_socket_ctrl(acc, OS_SOCKET_CTRL_GET_TCP_NODELAY, reinterpret_cast<uintptr_t>(&nodelay)));
    EXPECT_TRUE(nodelay);

    std::string big(200000, 'z');
    for (size_t i = 0; i < big.size(); i++) big[i] = (char)('a' + i % 26);
    // The sender fills the socket buffers; the loops wait where they must.
    bool sent = false;
    std::thread sender([&] { sent = os_socket_send_all(cli, big.data(), big.size()); });
    std::string got(big.size(), 0);
    EXPECT_TRUE(os_socket_recv_all(acc, got.data(), got.size()));
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(got, big);

    // A peer that has gone: the receive loop ends with false.
    EXPECT_TRUE(os_socket_kill(cli, 1));
    char buf[4];
    EXPECT_FALSE(os_socket_recv_all(acc, buf, sizeof buf));
    EXPECT_TRUE(os_socket_exit(acc));
    EXPECT_TRUE(os_socket_exit(cli));
  }
}

TEST(Socket, RefusedConnectionMakesTheWaitFail) {
  // A port that was just free: nothing listens there.
  uint16_t port;
  {
    Bound b(OS_SOCKET_TYPE_TCP, "127.0.0.1");
    port = b.addr.port;
  }
  os_ipaddr_t dst = loopback("127.0.0.1", port);
  os_socket_t cli = os_socket_init(OS_SOCKET_TYPE_TCP, OS_IPADDR_FAMILY_IPV4);
  int r = os_socket_connect(cli, &dst);
  if (r == 0) {
    errno = 0;
    EXPECT_EQ(os_socket_wait(cli, OS_SOCKET_EV_SEND, 5000), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
  } else {
    EXPECT_EQ(r, -1);
  }
  os_socket_exit(cli);
}

TEST(Socket, WaitTimesOutAndPolls) {
  Bound rx(OS_SOCKET_TYPE_UDP, "127.0.0.1");
  EXPECT_EQ(os_socket_wait(rx.sock, OS_SOCKET_EV_RECV, 0), 0);
  EXPECT_EQ(os_socket_wait(rx.sock, OS_SOCKET_EV_RECV, 20), 0);
  EXPECT_EQ(os_socket_wait(rx.sock, OS_SOCKET_EV_SEND, -1), OS_SOCKET_EV_SEND);
}

TEST(Socket, WaitOnAHighDescriptor) {
  // Far above the 1024 descriptors that a select() set can hold.
  Bound rx(OS_SOCKET_TYPE_UDP, "127.0.0.1");
  int high = fcntl((int)rx.sock - 1, F_DUPFD_CLOEXEC, 2000);
  if (high < 0) GTEST_SKIP() << "descriptor limit below 2000";
  os_socket_t h = (os_socket_t)high + 1;
  Bound tx(OS_SOCKET_TYPE_UDP, "127.0.0.1");
  EXPECT_EQ(os_socket_usend(tx.sock, &rx.addr, "x", 1), 1);
  EXPECT_EQ(os_socket_wait(h, OS_SOCKET_EV_RECV, 5000), OS_SOCKET_EV_RECV);
  os_socket_exit(h);
}

TEST(Socket, PairAndControls) {
  os_socket_t pair[2];
  ASSERT_TRUE(os_socket_pair(OS_SOCKET_TYPE_TCP, pair));
  EXPECT_EQ(os_socket_send(pair[0], "p", 1), 1);
  char c = 0;
  ASSERT_EQ(os_socket_wait(pair[1], OS_SOCKET_EV_RECV, 5000), OS_SOCKET_EV_RECV);
  EXPECT_EQ(os_socket_recv(pair[1], &c, 1), 1);
  EXPECT_EQ(c, 'p');
  EXPECT_TRUE(os_socket_ctrl(pair[0], OS_SOCKET_CTRL_SET_SEND_BUFF_SIZE, 65536));
  int size = 0;
  EXPECT_TRUE(os_socket_ctrl(pair[0], OS_SOCKET_CTRL_GET_SEND_BUFF_SIZE, reinterpret_cast<uintptr_t>(&size)));
  EXPECT_GT(size, 0);
  EXPECT_TRUE(os_socket_ctrl(pair[0], OS_SOCKET_CTRL_SET_BLOCK, 1));
  bool block = false;
  EXPECT_TRUE(os_socket_ctrl(pair[0], OS_SOCKET_CTRL_GET_BLOCK, reinterpret_cast<uintptr_t>(&block)));
  EXPECT_TRUE(block);
  EXPECT_TRUE(os_socket_ctrl(pair[0], OS_SOCKET_CTRL_SET_NOSIGPIPE, 1));
  {
    FdCapture log;
    EXPECT_FALSE(os_socket_ctrl(pair[0], 14, 0));
    EXPECT_NE(log.Text().find("unknown socket ctrl: 14"), std::string::npos);
  }
  // A send to a closed peer fails without a signal.
  os_socket_exit(pair[1]);
  EXPECT_EQ(os_socket_send(pair[0], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  os_socket_exit(pair[0]);
  FdCapture log;
  EXPECT_FALSE(os_socket_ctrl(1, OS_SOCKET_CTRL_ADD_MEMBERSHIP, reinterpret_cast<uintptr_t>("not-an-ip")));
}

TEST(Socket, RefusedArguments) {
  FdCapture log;
  os_ipaddr_t empty{};
  empty.family = OS_IPADDR_FAMILY_IPV4;
  os_socket_t s = os_socket_init(OS_SOCKET_TYPE_UDP, OS_IPADDR_FAMILY_IPV4);
  EXPECT_EQ(os_socket_usend(s, &empty, "x", 1), -1);
  EXPECT_EQ(os_socket_connect(s, &empty), -1);
  EXPECT_EQ(os_socket_init(0x909, OS_IPADDR_FAMILY_IPV4), 0);
  os_socket_exit(s);
  std::string t = log.Text();
  EXPECT_NE(t.find("!os_ipaddr_is_empty(addr)"), std::string::npos);
  EXPECT_NE(t.find("t >= 0 && p >= 0"), std::string::npos);
}

}  // namespace
