#pragma once
// Time, sleeps and event waits behind one interface. The process runs on the
// monotonic real clock; a test installs a virtual clock (virtual_clock.h) to
// run timed code deterministically and check every wait it makes. All time
// arithmetic is signed 64-bit milliseconds.
#include <cstdint>
#include <memory>

#include "platform/threads/event.h"

namespace pellux {

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

inline constexpr int64_t kWaitForever = -1;

class TClock {
public:
  virtual ~TClock() = default;
  virtual int64_t NowMs() = 0;
  // 0 gives up the time slice.
  virtual void Sleep(int64_t ms) = 0;
  // Waits until the event is set (consuming it) or ms pass; kWaitForever waits
  // for ever; 0 only looks. A null event returns wrError at once.
  virtual TWaitResult WaitForEvent(TAutoResetEvent* event, int64_t ms) = 0;
};

// The monotonic clock of the machine.
class TRealClock : public TClock {
public:
  int64_t NowMs() override;
  void Sleep(int64_t ms) override;
  TWaitResult WaitForEvent(TAutoResetEvent* event, int64_t ms) override;
};

// The clock in use: the real one unless a test installed another.
TClock& CurrentClock();
// Installs `clock` for the lifetime of this object (tests only; install it
// before any thread that uses the clock starts).
class TScopedClock {
public:
  explicit TScopedClock(TClock& clock);
  ~TScopedClock();
  TScopedClock(const TScopedClock&) = delete;
  TScopedClock& operator=(const TScopedClock&) = delete;

private:
  TClock* previous_;
};

// The calls the modules make, through the current clock.
int64_t MonotonicMs();
uint32_t timeGetTime();  // wraps every 2^32 ms, as callers expect
void Sleep(int64_t ms);
TWaitResult WaitForSingleObject(TAutoResetEvent* event, int64_t ms);
inline bool SetEvent(TAutoResetEvent* event) {
  if (!event) return false;
  event->Set();
  return true;
}

}  // namespace pellux
