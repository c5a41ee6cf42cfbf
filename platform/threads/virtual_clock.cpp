// Blocked waits sleep on the clock's condition; moving the time wakes them
// under the lock they check the time with, so no wake-up is lost.
#include "platform/threads/virtual_clock.h"

#include <chrono>
#include <thread>

#include "platform/threads/gui_queue.h"

namespace pellux {

int64_t TVirtualClock::NowMs() {
  std::lock_guard guard(mutex_);
  return now_;
}

// Takes mutex_ itself, so callers must have let go of it. The last field is the time when the wait
// ended, not when it began.
void TVirtualClock::record(TWaitKind kind, int64_t start, int64_t ms, TWaitResult result) {
  std::lock_guard guard(mutex_);
  waits_.push_back(TWaitRecord{kind, start, ms, result, now_});
}

void TVirtualClock::Sleep(int64_t ms) {
  int64_t start = NowMs();
  if (ms <= 0) {
    std::this_thread::yield();
  } else {
    std::unique_lock lock(mutex_);
    if (!held_) {
      now_ += ms;
    } else {
      int64_t end = start + ms;
      auto slot = deadlines_.insert(end);
      ++blocked_;
      TGuiThreadQueue::Poke();
      sleepers_.wait(lock, [&] { return !held_ || now_ >= end; });
      if (now_ < end) now_ = end;  // released by leaving the held mode
      --blocked_;
      deadlines_.erase(slot);
    }
  }
  record(wkSleep, start, ms, wrTimeout);
}

TWaitResult TVirtualClock::WaitForEvent(TAutoResetEvent* event, int64_t ms) {
  int64_t start = NowMs();
  TWaitResult result;
  if (!event) {
    result = wrError;
  } else {
    bool held;
    {
      std::lock_guard guard(mutex_);
      held = held_;
    }
    std::unique_lock lock(event->Mutex());
    // Looked at before the timeout, so an event already set wins even with ms 0, and no time
    // passes.
    if (event->SignalledLocked()) {
      event->ConsumeLocked();
      result = wrSignaled;
    } else if (ms == 0) {
      result = wrTimeout;
    } else if (ms > 0 && !held) {
      // The event's lock goes before mutex_ is taken: heldWait nests them the other way round, and
      // holding both here could deadlock.
      lock.unlock();
      std::lock_guard guard(mutex_);
      now_ += ms;
      result = wrTimeout;
    } else {
      // Endless waits come here even when time is not held, since no jump of the clock could end
      // them.
      lock.unlock();
      result = heldWait(event, ms, start);
    }
  }
  record(wkEvent, start, ms, result);
  return result;
}

TWaitResult TVirtualClock::heldWait(TAutoResetEvent* event, int64_t ms, int64_t start) {
  int64_t end = ms < 0 ? INT64_MAX : start + ms;
  std::unique_lock lock(mutex_);
  auto slot = ms >= 0 ? deadlines_.insert(end) : deadlines_.end();
  ++blocked_;
  lock.unlock();
  TGuiThreadQueue::Poke();
  lock.lock();
  // The event has no way to wake this condition, so its state is looked at
  // every millisecond (clock lock first, then the event's: one order only).
  auto consume = [event] {
    std::lock_guard guard(event->Mutex());
    if (!event->SignalledLocked()) return false;
    event->ConsumeLocked();
    return true;
  };
  TWaitResult result;
  for (;;) {
    if (consume()) {
      result = wrSignaled;
      break;
    }
    if (ms >= 0 && (!held_ || now_ >= end)) {
      if (now_ < end) now_ = end;  // released by leaving the held mode
      result = wrTimeout;
      break;
    }
    sleepers_.wait_for(lock, std::chrono::milliseconds(1));
  }
  if (ms >= 0) deadlines_.erase(slot);
  --blocked_;
  return result;
}

void TVirtualClock::wakeAll() { sleepers_.notify_all(); }

// Letting go of held time ends sleeps and timed waits, each moving the clock up to its own
// deadline if needed. Endless waits go on until their event is set.
void TVirtualClock::SetHeld(bool held) {
  {
    std::lock_guard guard(mutex_);
    held_ = held;
  }
  wakeAll();
}

void TVirtualClock::Advance(int64_t ms) {
  {
    std::lock_guard guard(mutex_);
    if (ms > 0) now_ += ms;
  }
  wakeAll();
}

bool TVirtualClock::AdvanceToNextDeadline() {
  {
    std::lock_guard guard(mutex_);
    if (deadlines_.empty()) return false;
    // Time never goes back. From 100 with deadlines 130 and 150 it moves to 130; called again
    // before the woken waiter has removed its entry, it stays at 130 and still returns true.
    if (*deadlines_.begin() > now_) now_ = *deadlines_.begin();
  }
  wakeAll();
  return true;
}

int TVirtualClock::BlockedWaiters() {
  std::lock_guard guard(mutex_);
  return blocked_;
}

// Returned as a copy, so the caller can read it while other threads go on recording.
std::vector<TWaitRecord> TVirtualClock::Waits() {
  std::lock_guard guard(mutex_);
  return waits_;
}

void TVirtualClock::ClearWaits() {
  std::lock_guard guard(mutex_);
  waits_.clear();
}

}  // namespace pellux
