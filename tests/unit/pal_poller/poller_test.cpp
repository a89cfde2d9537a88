// Tests of the poller over socket pairs: readiness and its order, one-shot
// objects, the list's bound and count, wake-up, kill, time-outs, registrations
// from another thread, and descriptors past 1024.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/log_hook.h"
#include "libpal/network/poller.h"

namespace {

// Runs the poller on real sockets and checks what its waits deliver. The callback record appends
// one Seen per delivery to the global g_seen, which SetUp empties and which tests clear before a
// further wait they want to judge alone. A typical test registers one side of a pair, writes to
// the other and then waits. The last tests act from a second thread while the wait sleeps, and
// join it before reading the results.
struct Seen {
  int fd, events;
  void *user;
};
// Its address is also the private pointer given to os_poller_init, which os_poller_priv has to
// return.
std::vector<Seen> g_seen;

int record(os_poller_t *, os_poller_object_t *object, int events, void *user) {
  EXPECT_EQ(object->type, OS_POLLER_OBJECT_SOCK);
  // A socket handle is the descriptor plus one, so the descriptor is handle - 1. fd_object does
  // the reverse: descriptor 1500 becomes handle 1501.
  g_seen.push_back({(int)object->sock - 1, events, user});
  return 0;
}

os_poller_object_t sock_object(os_socket_t s) { return {OS_POLLER_OBJECT_SOCK, s}; }
os_poller_object_t fd_object(int fd) { return {OS_POLLER_OBJECT_SOCK, (os_socket_t)fd + 1}; }

// A connected stream pair; side [1] is watched, side [0] written.
struct Pair {
  os_socket_t s[2]{};
  Pair() { EXPECT_TRUE(os_socket_pair(OS_SOCKET_TYPE_TCP, s)); }
  ~Pair() {
    // The handles start as zero, so one that the pair call never filled is skipped.
    for (os_socket_t x : s)
      if (x) os_socket_exit(x);
  }
  void Send(char c = 'x') { EXPECT_EQ(os_socket_send(s[0], &c, 1), 1); }
};

class Poller : public testing::Test {
 protected:
  os_poller_t *p = nullptr;
  void SetUp() override {
    g_seen.clear();
    p = os_poller_init(&g_seen);
    ASSERT_NE(p, nullptr);
  }
  // The locals of the test body are gone by now, so sockets still registered at its end are closed
  // before the poller exits.
  void TearDown() override { os_poller_exit(p); }
};

long elapsed_ms(std::chrono::steady_clock::time_point t0) {
  return (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

// Raises the soft open-file limit to at least n (as the program does at start).
bool allow_fds(rlim_t n) {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return false;
  // Only the soft limit is raised, and only if the hard limit permits: soft 1024 with hard 4096
  // allows n = 4096, but hard 2048 gives false. The new limit stays for the rest of the process.
  if (r.rlim_cur >= n) return true;
  if (r.rlim_max != RLIM_INFINITY && r.rlim_max < n) return false;
  r.rlim_cur = n;
  return setrlimit(RLIMIT_NOFILE, &r) == 0;
}

}  // namespace

TEST_F(Poller, RecordAndSupportedEvents) {
  EXPECT_EQ(os_poller_priv(p), &g_seen);
  EXPECT_EQ(os_poller_type(p), OS_POLLER_TYPE_SELECT);
  EXPECT_FALSE(os_poller_support(p, 0x10));
  EXPECT_TRUE(os_poller_support(p, 0x21));
  EXPECT_TRUE(os_poller_support(p, 0x23));
  // The error bit can be reported by a wait, as the refused connection below shows, but it cannot
  // be asked for.
  EXPECT_FALSE(os_poller_support(p, OS_POLLER_EV_ERROR));
  EXPECT_EQ(p->attach, nullptr);
  os_poller_attach(p);  // nothing to do, no crash
}

TEST_F(Poller, RefusedArguments) {
  LogHook log;
  Pair a;
  // The object holds a live socket, so the refusal comes from its type alone.
  os_poller_object_t proc{OS_POLLER_OBJECT_PROC, a.s[1]};
  EXPECT_FALSE(os_poller_insert(p, &proc, OS_POLLER_EV_RECV, nullptr));
  EXPECT_FALSE(os_poller_modify(p, &proc, OS_POLLER_EV_RECV, nullptr));
  EXPECT_FALSE(os_poller_remove(p, &proc));
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "expr[object->type != OS_POLLER_OBJECT_PROC]: assert failed"));
  EXPECT_FALSE(os_poller_insert(p, nullptr, OS_POLLER_EV_RECV, nullptr));
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "expr[poller && poller->insert && object]"));
  EXPECT_FALSE(os_poller_remove(nullptr, &proc));
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "expr[poller && poller->remove && object]"));
  EXPECT_FALSE(os_poller_modify(p, nullptr, 0, nullptr));
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "expr[poller && poller->modify && object]"));
  EXPECT_EQ(os_poller_wait(p, nullptr, 0), -1);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "expr[poller && poller->wait && func]"));
}

TEST_F(Poller, ReadyObjectsComeInDescriptorOrderWithTheirUsers) {
  Pair a, b, c;
  int user[3];
  // Inserted out of order; delivered by descriptor.
  os_poller_object_t oc = sock_object(c.s[1]), oa = sock_object(a.s[1]), ob = sock_object(b.s[1]);
  ASSERT_TRUE(os_poller_insert(p, &oc, OS_POLLER_EV_RECV, &user[2]));
  ASSERT_TRUE(os_poller_insert(p, &oa, OS_POLLER_EV_RECV, &user[0]));
  ASSERT_TRUE(os_poller_insert(p, &ob, OS_POLLER_EV_RECV | OS_POLLER_EV_SEND, &user[1]));
  a.Send();
  c.Send();
  EXPECT_EQ(os_poller_wait(p, record, 1000), 3);
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].fd, (int)a.s[1] - 1);
  EXPECT_EQ(g_seen[0].events, OS_POLLER_EV_RECV);
  EXPECT_EQ(g_seen[0].user, &user[0]);
  EXPECT_EQ(g_seen[1].events, OS_POLLER_EV_SEND);  // b: writable, nothing to read
  EXPECT_EQ(g_seen[1].user, &user[1]);
  EXPECT_EQ(g_seen[2].events, OS_POLLER_EV_RECV);
  EXPECT_EQ(g_seen[2].user, &user[2]);
  // Modify replaces the interest: b watched for nothing is no longer ready.
  EXPECT_TRUE(os_poller_modify(p, &ob, 0, &user[1]));
  // The bytes sent to a and c are never read, so both stay readable. The empty wait below
  // therefore shows that removal works, not that the data is gone.
  EXPECT_TRUE(os_poller_remove(p, &oa));
  EXPECT_TRUE(os_poller_remove(p, &oc));
  g_seen.clear();
  EXPECT_EQ(os_poller_wait(p, record, 50), 0);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(Poller, OneShotIsDeliveredOnceWithoutItsBit) {
  Pair a;
  os_poller_object_t o = sock_object(a.s[1]);
  // The one-shot bit shares the mask with the interest, so the delivered events are compared for
  // equality: a bit test would miss it being passed on.
  ASSERT_TRUE(os_poller_insert(p, &o, OS_POLLER_EV_RECV | OS_POLLER_EV_ONESHOT, nullptr));
  a.Send();
  EXPECT_EQ(os_poller_wait(p, record, 1000), 1);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].events, OS_POLLER_EV_RECV);
  // Still readable, but no longer in the poller.
  g_seen.clear();
  EXPECT_EQ(os_poller_wait(p, record, 50), 0);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(Poller, TheSameSocketTwiceIsOneEntry) {
  Pair a;
  int u1, u2;
  os_poller_object_t o = sock_object(a.s[1]);
  ASSERT_TRUE(os_poller_insert(p, &o, OS_POLLER_EV_RECV, &u1));
  // A second insert of the same socket updates the entry: the user becomes u2, there is one
  // delivery, and one remove is enough to clear it.
  ASSERT_TRUE(os_poller_insert(p, &o, OS_POLLER_EV_RECV, &u2));
  a.Send();
  EXPECT_EQ(os_poller_wait(p, record, 1000), 1);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].user, &u2);
  EXPECT_TRUE(os_poller_remove(p, &o));
  g_seen.clear();
  EXPECT_EQ(os_poller_wait(p, record, 50), 0);
  EXPECT_TRUE(g_seen.empty());
}

// 1024 entries at most, the wake-up entry among them. Updating an entry or
// removing an absent one leaves the count alone, so the bound holds.
TEST_F(Poller, TheListBoundCountsEntries) {
  ASSERT_TRUE(allow_fds(4096));
  Pair a;
  std::vector<int> fds;
  for (int i = 0; i < 1024; i++) {
    // All copies refer to the same socket, so the single byte sent later makes every one of them
    // readable.
    int fd = dup((int)a.s[1] - 1);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
  }
  // 1023 sockets and the wake-up entry make 1024, which fills the list.
  for (int i = 0; i < 1023; i++) {
    os_poller_object_t o = fd_object(fds[i]);
    ASSERT_TRUE(os_poller_insert(p, &o, OS_POLLER_EV_RECV, nullptr)) << i;
  }
  os_poller_object_t last = fd_object(fds[1023]), first = fd_object(fds[0]);
  EXPECT_FALSE(os_poller_insert(p, &last, OS_POLLER_EV_RECV, nullptr));    // full
  EXPECT_TRUE(os_poller_insert(p, &first, OS_POLLER_EV_SEND, nullptr));    // an update still works
  // If removing an absent entry lowered the count, these three calls would make room and the
  // insert after them would succeed.
  for (int i = 0; i < 3; i++) EXPECT_TRUE(os_poller_remove(p, &last));     // absent: nothing changes
  EXPECT_FALSE(os_poller_insert(p, &last, OS_POLLER_EV_RECV, nullptr));
  EXPECT_FALSE(os_poller_modify(p, &last, OS_POLLER_EV_RECV, nullptr));
  EXPECT_TRUE(os_poller_remove(p, &first));
  EXPECT_TRUE(os_poller_insert(p, &last, OS_POLLER_EV_RECV, nullptr));
  a.Send();
  // 1023 sockets are readable here: the 1022 left of the first batch and last.
  EXPECT_EQ(os_poller_wait(p, record, 1000), 512);  // a pass delivers at most 512
  for (int fd : fds) close(fd);
}

TEST_F(Poller, DescriptorsPast1024) {
  ASSERT_TRUE(allow_fds(4096));
  Pair a;
  std::vector<int> fds;
  for (int fd = 1500; fd < 1600; fd++) {
    // dup2 puts the copies at chosen numbers, all beyond the 1024 descriptors that a standard
    // fd_set can hold.
    ASSERT_EQ(dup2((int)a.s[1] - 1, fd), fd);
    fds.push_back(fd);
    os_poller_object_t o = fd_object(fd);
    ASSERT_TRUE(os_poller_insert(p, &o, OS_POLLER_EV_RECV, nullptr));
  }
  EXPECT_EQ(os_poller_wait(p, record, 50), 0);  // nothing to read yet
  a.Send();
  EXPECT_EQ(os_poller_wait(p, record, 1000), 100);
  ASSERT_EQ(g_seen.size(), 100u);
  for (int i = 0; i < 100; i++) EXPECT_EQ(g_seen[i].fd, 1500 + i);
  for (int fd : fds) close(fd);
}

TEST_F(Poller, RefusedConnectionCarriesTheErrorBit) {
  os_ipaddr_t addr{};
  // With port 0 the system picks a free port at bind, and os_socket_local writes it back into
  // addr. Closing that socket leaves an address that refuses connections.
  ASSERT_TRUE(os_ipaddr_set(&addr, "127.0.0.1", 0, OS_IPADDR_FAMILY_NONE));
  // A port that was just free: nobody listens there.
  os_socket_t l = os_socket_init(OS_SOCKET_TYPE_TCP, OS_IPADDR_FAMILY_IPV4);
  ASSERT_TRUE(os_socket_bind(l, &addr));
  ASSERT_TRUE(os_socket_local(l, &addr));
  os_socket_exit(l);
  os_socket_t s = os_socket_init(OS_SOCKET_TYPE_TCP, OS_IPADDR_FAMILY_IPV4);
  // Every result from -1 up passes, because the outcome of the connection is judged by the wait
  // below.
  ASSERT_GE(os_socket_connect(s, &addr), -1);
  os_poller_object_t o = sock_object(s);
  ASSERT_TRUE(os_poller_insert(p, &o, OS_POLLER_EV_SEND, nullptr));
  EXPECT_EQ(os_poller_wait(p, record, 2000), 1);
  ASSERT_EQ(g_seen.size(), 1u);
  // Only sending was asked for; a refusal raises the error bit as well as the send bit.
  EXPECT_TRUE(g_seen[0].events & OS_POLLER_EV_ERROR);
  EXPECT_TRUE(g_seen[0].events & OS_POLLER_EV_SEND);
  os_poller_remove(p, &o);
  os_socket_exit(s);
}

TEST_F(Poller, TimeOutZeroLooksOnce) {
  Pair a;
  os_poller_object_t o = sock_object(a.s[1]);
  ASSERT_TRUE(os_poller_insert(p, &o, OS_POLLER_EV_RECV, nullptr));
  EXPECT_EQ(os_poller_wait(p, record, 0), 0);
  a.Send();
  EXPECT_EQ(os_poller_wait(p, record, 0), 1);
}

TEST_F(Poller, TimeOutWithoutObjects) {
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(os_poller_wait(p, record, 300), 0);
  // The elapsed time is cut to whole milliseconds, so the bound sits 10 ms under the time-out.
  EXPECT_GE(elapsed_ms(t0), 290);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(Poller, SpakWakesAWaitWithZero) {
  auto t0 = std::chrono::steady_clock::now();
  std::thread t([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    os_poller_spak(p);
  });
  // The time-out of 20 s is twice the limit checked below, so a return of 0 caused by the time-out
  // cannot pass for a wake-up.
  EXPECT_EQ(os_poller_wait(p, record, 20000), 0);
  t.join();
  EXPECT_LT(elapsed_ms(t0), 10000);
  // One byte, one woken pass: the next wait times out.
  EXPECT_EQ(os_poller_wait(p, record, 50), 0);
}

TEST_F(Poller, KillEndsTheCurrentWaitWithMinusOne) {
  LogHook log;
  std::thread t([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    os_poller_kill(p);
  });
  // A time-out of -1 sets no limit, so only the kill from the thread can end this wait.
  EXPECT_EQ(os_poller_wait(p, record, -1), -1);
  t.join();
  EXPECT_TRUE(log.Has(LOG_LV_DBG, "pal", "req killed exit\n"));
  // The request is kept until a wait takes it and is used up by that one: the next wait gives -1,
  // the one after it 0.
  os_poller_kill(p);  // a kill before the wait ends the next one
  EXPECT_EQ(os_poller_wait(p, record, 1000), -1);
  EXPECT_EQ(os_poller_wait(p, record, 0), 0);
}

// A socket registered on another thread while a wait sleeps is waited on at
// once, without ending the wait early.
TEST_F(Poller, RegistrationFromAnotherThreadJoinsTheWait) {
  Pair a;
  // The byte is sent before the socket is registered, so the socket is readable from the moment of
  // the insert.
  a.Send();
  int user;
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // This object dies with the lambda, perhaps before the callback runs, so the test relies on
    // the poller not needing it once the insert has returned.
    os_poller_object_t o = sock_object(a.s[1]);
    EXPECT_TRUE(os_poller_insert(p, &o, OS_POLLER_EV_RECV, &user));
  });
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(os_poller_wait(p, record, 20000), 1);
  t.join();
  EXPECT_LT(elapsed_ms(t0), 10000);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].user, &user);
}
