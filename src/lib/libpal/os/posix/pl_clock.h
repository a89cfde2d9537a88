// Monotonic clocks of the platform layer: nanoseconds, microseconds and
// milliseconds since an arbitrary fixed point (never set back).
#pragma once
#include <cstdint>

uint64_t os_mclock_ns();
uint64_t os_mclock_us();  // os_mclock_ns() / 1000
uint64_t os_mclock_ms();  // os_mclock_ns() / 1000000
