// Monotonic clocks: one system read in nanoseconds, the coarser units are
// divisions of it so that all three agree.
#include "libpal/os/posix/pl_clock.h"

#include <ctime>

uint64_t os_mclock_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

uint64_t os_mclock_us() { return os_mclock_ns() / 1000u; }
uint64_t os_mclock_ms() { return os_mclock_ns() / 1000000u; }
