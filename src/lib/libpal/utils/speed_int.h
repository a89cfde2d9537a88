// The speed meter's clock, replaceable so that tests can step time.
#pragma once
#include <cstdint>

// null restores the monotonic millisecond clock.
void speed_set_clock(uint64_t (*now_ms)());
