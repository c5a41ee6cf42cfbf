#include "web/engine/page_clock.h"

#include "platform/threads/event.h"

namespace pellux {

namespace {
// A page that was held up longer than this (a hidden tab, a debugger) goes
// on from where it is instead of racing through the frames it missed.
constexpr double kLongestCatchUpMs = 250;
}  // namespace

TPageClock::TPageClock(double (*realMs)(), void (*sleepMs)(double), double leadMs)
    : realMs_(realMs), sleepMs_(sleepMs), leadMs_(leadMs), origin_(realMs()) {}

void TPageClock::advance(int64_t ms) {
  now_ += ms;
  const double late = realMs_() - DueRealMs();
  if (late > kLongestCatchUpMs) origin_ += late;
  const double left = DueRealMs() - leadMs_ - realMs_();
  // Even a wait that is already due lets the browser in, so the page stays
  // live whatever the frame delays are.
  sleepMs_(left > 0 ? left : 0);
}

void TPageClock::Sleep(int64_t ms) {
  if (ms > 0) advance(ms);
}

TWaitResult TPageClock::WaitForEvent(TAutoResetEvent* event, int64_t ms) {
  if (!event) return wrError;
  {
    std::lock_guard guard(event->Mutex());
    if (event->SignalledLocked()) {
      event->ConsumeLocked();
      return wrSignaled;
    }
  }
  if (ms == 0) return wrTimeout;
  // A painter waits for ever only at speed 0, which a page never sets;
  // nothing in a page could end such a wait.
  if (ms < 0) return wrTimeout;
  advance(ms);
  std::lock_guard guard(event->Mutex());
  if (event->SignalledLocked()) {
    event->ConsumeLocked();
    return wrSignaled;
  }
  return wrTimeout;
}

}  // namespace pellux
