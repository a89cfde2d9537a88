// The socket event thread: shutdown without a start, listening sockets
// whose clients go to an accept callback or to work threads, data sockets
// with their callbacks, idle records dropped, and a shutdown made twice.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "libnet/net_conn.h"
#include "libnet/net_sock.h"
#include "libnet/sock_event.h"
#include "libpal/basic/verror.h"
#include "libpal/network/poller.h"
#include "peers.h"

namespace {

std::atomic<int> g_accepted, g_worked, g_data, g_ticks;

// A listening socket on a free loopback port.
os_socket_t Listener(int *port) {
  os_ipaddr_t a{};
  os_ipaddr_set(&a, "127.0.0.1", 0, OS_IPADDR_FAMILY_IPV4);
  os_socket_t s = os_socket_init(OS_SOCKET_TYPE_TCP, OS_IPADDR_FAMILY_IPV4);
  EXPECT_TRUE(os_socket_bind(s, &a));
  EXPECT_TRUE(os_socket_listen(s, 16));
  EXPECT_TRUE(os_socket_local(s, &a));
  *port = os_ipaddr_port(&a);
  return s;
}

bool WaitFor(const std::atomic<int> &v, int n) {
  for (int i = 0; i < 300 && v.load() < n; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return v.load() >= n;
}

os_socket_t Client(int port) {
  sock_tcp_param_t p{};
  p.connect_timeout = 2000;
  verror_t err{};
  os_socket_t s = sock_tcp_init("127.0.0.1", port, &p, &err);
  EXPECT_NE(s, 0) << verror_msg(&err);
  return s;
}

// Echoes what the client sent; the callback of the data sockets.
int EchoData(os_socket_t sock, int, void *) {
  char buf[64];
  ssize_t n = os_socket_recv(sock, buf, sizeof buf);
  if (n <= 0) return -1;  // the client has gone: drop the record
  os_socket_send(sock, buf, (size_t)n);
  g_data++;
  return 0;
}

int OnAccept(os_socket_t client, const os_ipaddr_t *peer, void *user) {
  EXPECT_TRUE(os_ipaddr_ip_is_loopback(peer));
  EXPECT_EQ(user, &g_accepted);
  g_accepted++;
  EXPECT_NE(sock_add_event(client, OS_POLLER_EV_RECV, EchoData, nullptr), nullptr);
  return 0;
}

void *Work(void *arg) {
  os_socket_t client = (os_socket_t)(intptr_t)arg;
  os_socket_send(client, "hi", 2);
  sock_close(client);
  g_worked++;
  return nullptr;
}

std::string ReadSome(os_socket_t s, int n) {
  net_conn_t nc{};
  nc.type = NET_TCP_TYPE;
  nc.handle = (void *)(intptr_t)s;
  nc.read_timeout = 3000;
  std::string out(n, 0);
  int r = net_read(&nc, out.data(), n);
  out.resize(r < 0 ? 0 : r);
  return out;
}

TEST(SockEnv, ExitWithoutInitReturnsAtOnce) {
  auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(sock_env_exit(), 0);
  EXPECT_EQ(net_exit(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::milliseconds(100));
  EXPECT_EQ(sock_add_event(0, 1, EchoData, nullptr), nullptr);  // no thread yet
}

TEST(SockEnv, AcceptsClientsAndDispatchesTheirData) {
  ASSERT_EQ(sock_env_init(), 0);
  ASSERT_EQ(sock_env_init(), 0);  // once only
  sock_env_set(0, 0, [](void *) { g_ticks++; }, nullptr);
  int port_a, port_w;
  os_socket_t la = Listener(&port_a), lw = Listener(&port_w);
  ASSERT_NE(sock_add_listen(la, "acc", OnAccept, nullptr, &g_accepted), nullptr);
  ASSERT_NE(sock_add_listen(lw, "echo", nullptr, Work, nullptr), nullptr);
  // Clients of the accept callback: each gets a data record that echoes.
  os_socket_t c1 = Client(port_a), c2 = Client(port_a);
  EXPECT_TRUE(WaitFor(g_accepted, 2));
  EXPECT_EQ(os_socket_send(c1, "one", 3), 3);
  EXPECT_EQ(os_socket_send(c2, "two", 3), 3);
  EXPECT_EQ(ReadSome(c1, 3), "one");
  EXPECT_EQ(ReadSome(c2, 3), "two");
  EXPECT_TRUE(WaitFor(g_data, 2));
  sock_close(c1);
  sock_close(c2);
  // Clients of the work procedure: a thread each.
  os_socket_t w1 = Client(port_w), w2 = Client(port_w);
  EXPECT_EQ(ReadSome(w1, 2), "hi");
  EXPECT_EQ(ReadSome(w2, 2), "hi");
  EXPECT_TRUE(WaitFor(g_worked, 2));
  sock_close(w1);
  sock_close(w2);
  EXPECT_TRUE(WaitFor(g_ticks, 1));
  EXPECT_EQ(sock_env_exit(), 0);
  EXPECT_EQ(sock_env_exit(), 0);  // a second shutdown finds nothing
  sock_close(la);
  sock_close(lw);
}

TEST(SockEnv, IdleRecordsAreDropped) {
  ASSERT_EQ(sock_env_init(), 0);
  sock_env_set(300, 300, nullptr, nullptr);
  os_socket_t pair[2];
  ASSERT_TRUE(os_socket_pair(OS_SOCKET_TYPE_TCP, pair));
  sock_ectx_t *rec = sock_add_event(pair[0], OS_POLLER_EV_RECV, EchoData, nullptr);
  ASSERT_NE(rec, nullptr);
  sock_ectx_t *kept = sock_add_event(pair[1], OS_POLLER_EV_RECV, EchoData, nullptr);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(sock_del_event_proc(kept), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // a wait of the thread lasts up to 1 s
  // The idle record is gone; deleting it again is refused.
  EXPECT_EQ(sock_del_event_proc(rec), -1);
  EXPECT_EQ(sock_env_exit(), 0);
  os_socket_exit(pair[0]);
  os_socket_exit(pair[1]);
}

}  // namespace
