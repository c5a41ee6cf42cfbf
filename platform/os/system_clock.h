#pragma once
// The system's own clock and sleep, under the real clock of
// platform/threads/clock.h.
#include <cstdint>

namespace pellux {

// Milliseconds of a monotonic system clock, in 64 bits (never wraps).
int64_t SystemMilliseconds();
// Gives up the processor for `ms` milliseconds; 0 gives up the time slice.
void SystemSleep(int64_t ms);

}  // namespace pellux
