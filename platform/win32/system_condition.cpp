// The system's slim lock and condition variable. A timed wait is asked for
// in whole milliseconds: the time left is rounded up, so a wait never ends
// early, and a wake-up that finds `ready` false waits for what is left.
#include "platform/os/system_condition.h"

#include "platform/win32/windows_api.h"

#include <algorithm>
#include <chrono>

namespace pellux {

struct TSystemLock::TState {
  SRWLOCK lock = SRWLOCK_INIT;
};
struct TSystemCondition::TState {
  CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

TSystemLock::TSystemLock() : state_(std::make_unique<TState>()) {}
TSystemLock::~TSystemLock() = default;
void TSystemLock::lock() { ::AcquireSRWLockExclusive(&state_->lock); }
void TSystemLock::unlock() { ::ReleaseSRWLockExclusive(&state_->lock); }

TSystemCondition::TSystemCondition() : state_(std::make_unique<TState>()) {}
TSystemCondition::~TSystemCondition() = default;
void TSystemCondition::NotifyAll() { ::WakeAllConditionVariable(&state_->condition); }

bool TSystemCondition::WaitFor(std::unique_lock<TSystemLock>& lock, int64_t ms, const std::function<bool()>& ready) {
  using Clock = std::chrono::steady_clock;
  SRWLOCK* held = &lock.mutex()->state_->lock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  while (!ready()) {
    DWORD slice = INFINITE;
    if (ms >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return false;
      slice = DWORD(std::min<int64_t>(left, INFINITE - 1));  // INFINITE itself would never end
    }
    ::SleepConditionVariableSRW(&state_->condition, held, slice, 0);
  }
  return true;
}

}  // namespace pellux
