// Clocks, deadlines and sleeps.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <csignal>
#include <cstdint>
#include <ctime>

#include "libpal/os/posix/os_clock.h"

namespace {

// Milliseconds on a clock that setting the wall time does not move, so the difference of two
// readings is an elapsed time.
uint64_t mono_ms() {
  os_timespec_t t{};
  os_clock_get(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.sec) * 1000 + t.nsec / 1000000;
}

// The nanoseconds must stay below one second, with the excess carried: 5.6 s plus 1500 ms is 6 s
// and 1100000000 ns, which becomes 7 s and 100000000 ns. A negative time counts up from its whole
// second, so {-3, 500000000} is -2.5 s. A sum too large for the seconds stops at the highest value
// with zero nanoseconds.
TEST(OsClock, AddMilliseconds) {
  struct {
    os_timespec_t in;
    uint64_t ms;
    os_timespec_t want;
  } rows[] = {
      {{5, 600000000}, 1500, {7, 100000000}},
      {{5, 600000000}, 0, {5, 600000000}},
      {{0, 999999999}, 1, {1, 999999}},
      {{0, 0}, 999, {0, 999000000}},
      {{-3, 500000000}, 2500, {0, 0}},
      {{10, 123}, 60000, {70, 123}},
      {{5, 600000000}, UINT64_MAX, {INT64_C(0x7fffffffffffffff), 0}},
  };
  for (auto &r : rows) {
    os_timespec_t t = r.in;
    os_time_add_ms(&t, r.ms);
    EXPECT_EQ(t.sec, r.want.sec) << r.in.sec << "." << r.in.nsec << " + " << r.ms;
    EXPECT_EQ(t.nsec, r.want.nsec) << r.in.sec << "." << r.in.nsec << " + " << r.ms;
  }
}

TEST(OsClock, ReadsTheClocks) {
  os_timespec_t real{}, mono{};
  ASSERT_EQ(os_time_get(&real), 0);
  EXPECT_GT(real.sec, 1600000000);  // some time after 2020
  EXPECT_LT(real.nsec, 1000000000u);
  ASSERT_EQ(os_clock_get(CLOCK_MONOTONIC, &mono), 0);
  EXPECT_LT(mono.nsec, 1000000000u);
  os_timeval_t tv{};
  ASSERT_EQ(os_timeval_get(&tv), 0);
  EXPECT_LT(tv.usec, 1000000u);
  EXPECT_GE(tv.sec, real.sec);
  EXPECT_EQ(os_clock_get(-12345, &mono), -1);
}

TEST(OsClock, DeadlineAfterMilliseconds) {
  struct timespec now, d;
  clock_gettime(CLOCK_REALTIME, &now);
  os_time_after_ms(&d, 2500);
  // The nanosecond difference can be negative when the deadline crosses a second, and the
  // floating-point sum absorbs that.
  double diff = (d.tv_sec - now.tv_sec) + (d.tv_nsec - now.tv_nsec) / 1e9;
  EXPECT_GT(diff, 2.4);
  EXPECT_LT(diff, 3.5);
  EXPECT_LT(d.tv_nsec, 1000000000L);
  // Here -1 means no limit, which becomes the latest second that can be expressed.
  os_time_after_ms(&d, -1);
  EXPECT_EQ(static_cast<int64_t>(d.tv_sec), INT64_C(0x7fffffffffffffff));
}

// The whole seconds and the rest are both slept: 1500 ms is about 1.5 s.
TEST(OsClock, SleepMilliseconds) {
  struct {
    int ms;
  } rows[] = {{1500}, {999}, {20}};
  for (auto &r : rows) {
    uint64_t t0 = mono_ms();
    os_sleep_ms(r.ms);
    uint64_t took = mono_ms() - t0;
    // For 1500 ms the bounds are 1350 and 2450, so sleeping only the 500 ms rest or only the whole
    // second would fail.
    EXPECT_GE(took, static_cast<uint64_t>(r.ms * 0.9)) << r.ms;
    EXPECT_LE(took, static_cast<uint64_t>(r.ms * 1.5 + 200)) << r.ms;
  }
  uint64_t t0 = mono_ms();
  os_sleep_ms(-5);  // a negative count other than -1 does not sleep
  os_sleep(0);
  os_sleep_us(1000);
  os_sched_yield();
  EXPECT_LE(mono_ms() - t0, 500u);
}

// Seconds on the monotonic clock: a handler that returns does not end the
// wait unless the stop flag is set by then.
volatile int g_stop = 0;
// Does nothing, but installing it matters: the default action of SIGALRM would end the process.
void on_alarm(int) {}
void on_alarm_stop(int) { g_stop = 1; }

// Raises SIGALRM once, as the interval stays zero. The flags are zero too, so an interrupted sleep
// is not restarted by the system. The delay must be below 1000 ms, because tv_usec has to stay
// under one million.
void alarm_after_ms(void (*fn)(int), int ms) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  itimerval t{};
  t.it_value.tv_usec = ms * 1000;
  setitimer(ITIMER_REAL, &t, nullptr);
}

TEST(OsClock, SleepSeconds) {
  uint64_t t0 = mono_ms();
  EXPECT_EQ(os_sleep_sec(0, nullptr), 0);
  EXPECT_LE(mono_ms() - t0, 200u);

  g_stop = 0;
  alarm_after_ms(on_alarm, 200);
  t0 = mono_ms();
  EXPECT_EQ(os_sleep_sec(1, &g_stop), 0);  // the handler returned: the wait goes on
  uint64_t took = mono_ms() - t0;
  // The alarm comes at about 200 ms, so a wait that ended with it would fall far short of this
  // bound.
  EXPECT_GE(took, 990u);
  EXPECT_LE(took, 2000u);

  alarm_after_ms(on_alarm_stop, 200);
  t0 = mono_ms();
  EXPECT_EQ(os_sleep_sec(UINT64_MAX, &g_stop), -1);  // for ever, until stopped
  EXPECT_LE(mono_ms() - t0, 2000u);

  // Cleared again so that the stop has to come from the new alarm and not from the previous case.
  g_stop = 0;
  alarm_after_ms(on_alarm_stop, 200);
  t0 = mono_ms();
  // This count does not fit a signed 32-bit integer, and the wait must still run until the flag
  // stops it.
  EXPECT_EQ(os_sleep_sec(3000000000u, &g_stop), -1);
  EXPECT_LE(mono_ms() - t0, 2000u);
  signal(SIGALRM, SIG_DFL);
}

}  // namespace
