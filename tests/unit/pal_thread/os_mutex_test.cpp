// Mutexes and condition events.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "libpal/os/posix/os_clock.h"
#include "libpal/os/posix/os_mutex.h"
#include "libpal/os/posix/os_pcond.h"

namespace {

uint64_t mono_ms() {
  os_timespec_t t{};
  os_clock_get(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.sec) * 1000 + t.nsec / 1000000;
}

// Covers a mutex inside the caller's own storage, paired with mutex_exit, and an allocated one,
// paired with mutex_free, which also accepts NULL.
TEST(Mutex, EmbeddedAndHeap) {
  mutex_t m;
  EXPECT_EQ(mutex_init(&m), 0);
  EXPECT_TRUE(mutex_lock(&m));
  EXPECT_TRUE(mutex_unlock(&m));
  EXPECT_TRUE(mutex_trylock(&m));
  EXPECT_TRUE(mutex_unlock(&m));
  mutex_exit(&m);

  mutex_t *h = mutex_malloc();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(mutex_lock(h));
  // Starts as true so that the false seen below proves that the thread ran and was refused. The
  // join makes the plain bool readable here.
  bool other = true;
  std::thread([&] { other = mutex_trylock(h); }).join();
  EXPECT_FALSE(other);  // held by this thread
  EXPECT_TRUE(mutex_unlock(h));
  std::thread([&] {
    other = mutex_trylock(h);
    // A mutex must be unlocked by the thread that locked it, so the helper thread releases it
    // before it ends.
    if (other) mutex_unlock(h);
  }).join();
  EXPECT_TRUE(other);
  mutex_free(h);
  mutex_free(nullptr);
}

// The counter is a plain long, so increments would be lost if the guard failed to exclude the
// other threads. Three threads of 20000 rounds must give exactly 60000. The mutex is used straight
// from its initialiser, without mutex_init.
TEST(Mutex, StaticAndGuardSerialise) {
  static mutex_t m = MUTEX_INITIALIZER;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; i++) {
      mutex_guard_t g(&m);
      counter++;
    }
  };
  std::thread a(work), b(work), c(work);
  a.join(), b.join(), c.join();
  EXPECT_EQ(counter, 60000);
}

TEST(Pcond, SignalBeforeWaitCountsOnce) {
  pcond_t *e = pcond_init();
  ASSERT_NE(e, nullptr);
  // Nobody waits yet, so the event has to remember the signal until a wait consumes it.
  EXPECT_EQ(pcond_signal(e), 0);
  uint64_t t0 = mono_ms();
  EXPECT_EQ(pcond_wait(e, 1000), 0);
  EXPECT_LT(mono_ms() - t0, 500u);  // returned at once
  t0 = mono_ms();
  EXPECT_EQ(pcond_wait(e, 100), -2);  // auto-reset: the second wait times out
  uint64_t took = mono_ms() - t0;
  EXPECT_GE(took, 50u);
  EXPECT_LE(took, 1000u);
  pcond_exit(e);
}

TEST(Pcond, ResetAndZeroTimeout) {
  pcond_t *e = pcond_init();
  ASSERT_NE(e, nullptr);
  pcond_signal(e);
  EXPECT_EQ(pcond_reset(e), 0);
  // A zero timeout only polls: -2 when no signal is pending, as after the reset, and 0 when one
  // is.
  EXPECT_EQ(pcond_wait(e, 0), -2);
  pcond_signal(e);
  EXPECT_EQ(pcond_wait(e, 0), 0);
  pcond_exit(e);
  pcond_exit(nullptr);
}

TEST(Pcond, WakesAWaiterWithoutLimit) {
  pcond_t *e = pcond_init();
  ASSERT_NE(e, nullptr);
  // 99 is neither the 0 of a signal nor the -2 of a timeout, so it shows that the wait has not
  // returned.
  std::atomic<int> got{99};
  std::thread w([&] { got = pcond_wait(e, -1); });
  os_sleep_ms(30);
  EXPECT_EQ(got.load(), 99);  // still waiting
  pcond_signal(e);
  w.join();
  EXPECT_EQ(got.load(), 0);
  // A timed waiter wakes well before its deadline when signalled.
  std::thread w2([&] { got = pcond_wait(e, 5000); });
  // Gives the thread time to enter its wait. If it is late, the remembered signal still lets it
  // through.
  os_sleep_ms(20);
  uint64_t t0 = mono_ms();
  pcond_signal(e);
  w2.join();
  EXPECT_EQ(got.load(), 0);
  EXPECT_LT(mono_ms() - t0, 2500u);
  pcond_exit(e);
}

}  // namespace
