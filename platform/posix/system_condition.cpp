// The C++ library's lock and condition: their timed waits are the kernel's,
// exact to well under a millisecond.
#include "platform/os/system_condition.h"

#include <chrono>
#include <condition_variable>

namespace pellux {

struct TSystemLock::TState {
  std::mutex mutex;
};
struct TSystemCondition::TState {
  std::condition_variable condition;
};

TSystemLock::TSystemLock() : state_(std::make_unique<TState>()) {}
TSystemLock::~TSystemLock() = default;
void TSystemLock::lock() { state_->mutex.lock(); }
void TSystemLock::unlock() { state_->mutex.unlock(); }

TSystemCondition::TSystemCondition() : state_(std::make_unique<TState>()) {}
TSystemCondition::~TSystemCondition() = default;
void TSystemCondition::NotifyAll() { state_->condition.notify_all(); }

bool TSystemCondition::WaitFor(std::unique_lock<TSystemLock>& lock, int64_t ms, const std::function<bool()>& ready) {
  // The caller's hold of the lock, lent to the library's wait and given back.
  std::unique_lock<std::mutex> held(lock.mutex()->state_->mutex, std::adopt_lock);
  bool result = true;
  if (ms < 0)
    state_->condition.wait(held, ready);
  else
    result = state_->condition.wait_for(held, std::chrono::milliseconds(ms), ready);
  held.release();
  return result;
}

}  // namespace pellux
