#pragma once
// An auto-reset event: Set lets exactly one wait through (or the next one
// to come), which then resets it. Waits go through the clock (clock.h), so
// tests can run them on virtual time.
#include <memory>

#include "platform/os/system_condition.h"

namespace pellux {

class TAutoResetEvent {
public:
  TAutoResetEvent() = default;
  TAutoResetEvent(const TAutoResetEvent&) = delete;
  TAutoResetEvent& operator=(const TAutoResetEvent&) = delete;

  void Set();
  void Reset();

  // For the clocks: the event's lock, its condition and its state.
  TSystemLock& Mutex() { return mutex_; }
  TSystemCondition& Condition() { return condition_; }
  bool SignalledLocked() const { return signalled_; }
  void ConsumeLocked() { signalled_ = false; }

private:
  TSystemLock mutex_;
  TSystemCondition condition_;
  bool signalled_ = false;
};

// Creation as the modules write it; never fails here.
inline std::unique_ptr<TAutoResetEvent> CreateAutoResetEvent() { return std::make_unique<TAutoResetEvent>(); }

}  // namespace pellux
