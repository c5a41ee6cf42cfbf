// The multimedia timer's millisecond count, the clock the painter's timing
// was made for; its 32 bits wrap every 49.7 days, so the wraps are counted.
#include "platform/os/system_clock.h"

#include "platform/win32/windows_api.h"
#include <mmsystem.h>

#include <mutex>

namespace pellux {

int64_t SystemMilliseconds() {
  static std::mutex lock;
  static uint32_t last = 0;
  static int64_t wraps = 0;
  std::lock_guard guard(lock);
  uint32_t now = ::timeGetTime();
  if (now < last) ++wraps;
  last = now;
  return (wraps << 32) | now;
}

void SystemSleep(int64_t ms) {
  // Sleep(0) gives up the rest of the time slice, as asked.
  while (ms > 0xFFFFFFFELL) {  // INFINITE is 0xFFFFFFFF: never ask for it by accident
    ::Sleep(0xFFFFFFFEu);
    ms -= 0xFFFFFFFELL;
  }
  ::Sleep(static_cast<DWORD>(ms < 0 ? 0 : ms));
}

}  // namespace pellux
