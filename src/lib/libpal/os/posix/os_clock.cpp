// Clocks, deadlines and sleeps over clock_gettime, usleep and sleep.
// Millisecond counts are signed ints where -1 means "no limit".
#include "libpal/os/posix/os_clock.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <sched.h>
#include <unistd.h>

// Clock reads go through one clock_gettime wrapper that narrows the result into the program's own
// records and leaves the output untouched on failure. The deadline helpers add milliseconds to
// such a record or to the current realtime, and the sleeps divide their count between sleep and
// usleep. Where a count is a signed int, -1 is tested first as the endless case, before the test
// that treats zero and other negative counts as no wait.
int os_clock_get(int clock_id, os_timespec_t *out) {
  struct timespec ts;
  if (clock_gettime(static_cast<clockid_t>(clock_id), &ts) != 0) return -1;
  out->sec = ts.tv_sec;
  out->nsec = static_cast<uint32_t>(ts.tv_nsec);
  return 0;
}

int os_time_get(os_timespec_t *out) { return os_clock_get(CLOCK_REALTIME, out); }

int os_timeval_get(os_timeval_t *out) {
  os_timespec_t t;
  if (os_time_get(&t) != 0) return -1;
  out->sec = t.sec;
  out->usec = t.nsec / 1000;
  return 0;
}

void os_time_add_ms(os_timespec_t *t, uint64_t ms) {
  if (ms == UINT64_MAX) {
    t->sec = OS_TIME_SEC_NEVER;
    t->nsec = 0;
    return;
  }
  // Both parts are below one second, so a single carry is enough. Adding 1500 ms to 10 s and
  // 600000000 ns gives 1100000000 ns, which becomes 11 s and 100000000 ns, and the whole second
  // then makes 12 s.
  uint64_t ns = t->nsec + (ms % 1000) * 1000000;
  if (ns > 999999999) {
    ns -= 1000000000;
    t->sec++;
  }
  t->nsec = static_cast<uint32_t>(ns);
  t->sec += static_cast<int64_t>(ms / 1000);
}

void os_time_after_ms(struct timespec *out, int ms) {
  if (ms == -1) {
    out->tv_sec = static_cast<time_t>(OS_TIME_SEC_NEVER);
    out->tv_nsec = 0;
    return;
  }
  clock_gettime(CLOCK_REALTIME, out);
  if (ms <= 0) return;
  // The sum stays below two billion, so it also fits a 32-bit long.
  long ns = out->tv_nsec + static_cast<long>(ms % 1000) * 1000000L;
  out->tv_sec += ms / 1000 + ns / 1000000000L;
  out->tv_nsec = ns % 1000000000L;
}

void os_sleep_us(unsigned us) { usleep(us); }

[[noreturn]] static void sleep_forever() {
  for (;;) pause();
}

void os_sleep_ms(int ms) {
  if (ms == -1) sleep_forever();
  if (ms <= 0) return;
  // Whole seconds go to sleep because usleep may refuse a million microseconds or more: 2500
  // sleeps 2 s and then 500000 us.
  if (ms >= 1000) sleep(static_cast<unsigned>(ms / 1000));
  if (ms % 1000 != 0) usleep(static_cast<useconds_t>(ms % 1000) * 1000);
}

void os_sleep(int s) {
  if (s == -1) sleep_forever();
  if (s <= 0) return;
  if (s <= INT_MAX / 1000) {
    os_sleep_ms(s * 1000);
    return;
  }
  sleep(static_cast<unsigned>(s));  // beyond the millisecond range
}

int os_sleep_sec(uint64_t s, const volatile int *stop) {
  struct timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  // A deadline beyond the clock's range is never reached: wait for ever.
  const bool never = s >= static_cast<uint64_t>(INT64_MAX - until.tv_sec);
  if (!never) until.tv_sec += static_cast<time_t>(s);
  for (;;) {
    if (never) {
      pause();
    } else {
      // The deadline is absolute, so a wait resumed after a signal does not start its count over.
      int r = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
      if (r == 0) return 0;
      if (r != EINTR) return -1;  // no way to wait (never on a valid deadline)
    }
    if (stop && *stop) return -1;
  }
}

void os_sched_yield() { sched_yield(); }
