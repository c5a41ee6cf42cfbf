#pragma once
// Virtual time for tests: the clock moves only when a wait says so, so a
// timed loop (an animation painter) runs the same way on every machine and
// each of its waits can be checked exactly.
//
// Free running (the default): a sleep or a timed event wait that finds the
// event unset moves the time forward by its length at once and times out;
// a set event is consumed at once without moving the time; an infinite wait
// really blocks until the event is set. Held (SetHeld(true)): timed waits
// block until the test moves the time past their end (Advance,
// AdvanceToNextDeadline) or the event is set, which lets a test stop a
// worker in the middle of a wait. BlockedWaiters() says how many threads
// are blocked; a blocking wait wakes the GUI thread's waits
// (TGuiThreadQueue::WaitUntil) so a test can wait for that there.
//
// Install with TScopedClock before starting the threads that use it.
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "platform/threads/clock.h"

namespace pellux {

enum TWaitKind { wkSleep, wkEvent };

struct TWaitRecord {
  TWaitKind Kind;
  int64_t StartMs;      // virtual time when the wait began
  int64_t RequestedMs;  // as asked (kWaitForever for ever)
  TWaitResult Result;   // wrTimeout for sleeps
  int64_t EndMs;        // virtual time when it ended
};

class TVirtualClock : public TClock {
public:
  explicit TVirtualClock(int64_t startMs = 0) : now_(startMs) {}

  int64_t NowMs() override;
  void Sleep(int64_t ms) override;
  TWaitResult WaitForEvent(TAutoResetEvent* event, int64_t ms) override;

  void SetHeld(bool held);
  // Moves the time forward, ending the held waits whose end it reaches.
  void Advance(int64_t ms);
  // Moves the time to the earliest end of a blocked timed wait; false when
  // no timed wait is blocked.
  bool AdvanceToNextDeadline();
  int BlockedWaiters();
  // Every wait that ended, in the order they ended.
  std::vector<TWaitRecord> Waits();
  void ClearWaits();

private:
  TWaitResult heldWait(TAutoResetEvent* event, int64_t ms, int64_t start);
  void record(TWaitKind kind, int64_t start, int64_t ms, TWaitResult result);
  void wakeAll();

  std::mutex mutex_;
  std::condition_variable sleepers_;
  int64_t now_;
  bool held_ = false;
  int blocked_ = 0;
  std::multiset<int64_t> deadlines_;
  std::vector<TWaitRecord> waits_;
};

}  // namespace pellux
