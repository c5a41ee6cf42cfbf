#pragma once
// A lock and a condition to wait on under it, as the system offers them. On
// Windows these are the system's slim lock and condition variable: their
// waits stay inside the process and end on time, where the C++ library's
// there go through kernel objects (a round trip to the Wine server each) and
// end a millisecond or two late.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace pellux {

class TSystemLock {
public:
  TSystemLock();
  ~TSystemLock();
  TSystemLock(const TSystemLock&) = delete;
  TSystemLock& operator=(const TSystemLock&) = delete;

  // As the standard locks name them, for std::lock_guard and std::unique_lock.
  void lock();
  void unlock();

  struct TState;

private:
  friend class TSystemCondition;
  std::unique_ptr<TState> state_;
};

class TSystemCondition {
public:
  TSystemCondition();
  ~TSystemCondition();
  TSystemCondition(const TSystemCondition&) = delete;
  TSystemCondition& operator=(const TSystemCondition&) = delete;

  void NotifyAll();
  // With `lock` held: waits until `ready` holds (true) or `ms` milliseconds
  // pass (false); a negative `ms` waits for ever. The lock is let go while
  // waiting and held again whenever `ready` is asked.
  bool WaitFor(std::unique_lock<TSystemLock>& lock, int64_t ms, const std::function<bool()>& ready);

  struct TState;

private:
  std::unique_ptr<TState> state_;
};

}  // namespace pellux
