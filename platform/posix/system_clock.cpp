/*
 * Milliseconds from the monotonic clock, good for measuring spans but not for telling the date,
 * and a sleep that merely yields for zero or less.
 */
#include "platform/os/system_clock.h"

#include <chrono>
#include <thread>

namespace pellux {

int64_t SystemMilliseconds() {
  using Steady = std::chrono::steady_clock;
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch()).count();
}

void SystemSleep(int64_t ms) {
  if (ms <= 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace pellux
