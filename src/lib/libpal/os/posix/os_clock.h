// Clocks, deadlines and sleeping: the time record os_timespec_t with
// nanoseconds, reads of the system clocks, deadline arithmetic and sleeps.
#pragma once
#include <cstdint>
#include <ctime>

struct os_timespec_t {
  int64_t sec;
  uint32_t nsec;  // 0..999999999
};

struct os_timeval_t {
  int64_t sec;
  uint32_t usec;  // 0..999999
};

// The deadline that never comes.
constexpr int64_t OS_TIME_SEC_NEVER = INT64_C(0x7fffffffffffffff);

// Read the given system clock (CLOCK_REALTIME, CLOCK_MONOTONIC ...); 0 or -1.
int os_clock_get(int clock_id, os_timespec_t *out);
// The realtime clock, with nanoseconds or with microseconds; 0 or -1.
int os_time_get(os_timespec_t *out);
int os_timeval_get(os_timeval_t *out);

// Adds ms to t, carrying nanoseconds into seconds; all ones (-1) makes t the
// deadline that never comes.
void os_time_add_ms(os_timespec_t *t, uint64_t ms);
// The system's absolute realtime value for now + ms, for timed waits;
// -1 gives the largest representable time.
void os_time_after_ms(struct timespec *out, int ms);

void os_sleep_us(unsigned us);
// -1 sleeps forever; other negative counts do not sleep.
void os_sleep_ms(int ms);
void os_sleep(int s);
// Sleeps s whole seconds on the monotonic clock (any count; one beyond the
// clock's range never ends). The wait goes on after a signal handler that
// returns, unless stop is given and non-zero then. 0 when the time passed,
// -1 when stopped (or when the system refuses the wait).
int os_sleep_sec(uint64_t s, const volatile int *stop);
void os_sched_yield();
