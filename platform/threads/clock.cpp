// The real clock and the switch that lets tests put a virtual one in place.
#include "platform/threads/clock.h"

#include <atomic>

#include "platform/os/system_clock.h"

namespace pellux {

namespace {
// Built on first use, so it is ready even for calls made during static initialisation.
TRealClock& realClock() {
  static TRealClock clock;
  return clock;
}
std::atomic<TClock*> installed{nullptr};
}  // namespace

int64_t TRealClock::NowMs() { return SystemMilliseconds(); }

void TRealClock::Sleep(int64_t ms) { SystemSleep(ms); }

TWaitResult TRealClock::WaitForEvent(TAutoResetEvent* event, int64_t ms) {
  if (!event) return wrError;
  std::unique_lock lock(event->Mutex());
  if (!event->Condition().WaitFor(lock, ms, [event] { return event->SignalledLocked(); })) return wrTimeout;
  event->ConsumeLocked();
  return wrSignaled;
}

TClock& CurrentClock() {
  TClock* clock = installed.load();
  return clock ? *clock : realClock();
}

// The exchange hands back the clock installed before, so scopes may nest but must end in reverse
// order.
TScopedClock::TScopedClock(TClock& clock) : previous_(installed.exchange(&clock)) {}
TScopedClock::~TScopedClock() { installed.store(previous_); }

int64_t MonotonicMs() { return CurrentClock().NowMs(); }
// Keeps the low 32 bits: 4294967301 ms reads as 5, so differences must be taken in unsigned 32-bit
// arithmetic.
uint32_t timeGetTime() { return static_cast<uint32_t>(CurrentClock().NowMs()); }
void Sleep(int64_t ms) { CurrentClock().Sleep(ms); }
TWaitResult WaitForSingleObject(TAutoResetEvent* event, int64_t ms) {
  return CurrentClock().WaitForEvent(event, ms);
}

}  // namespace pellux
