#pragma once
// A thread that runs jobs handed to it, one at a time, in the order given,
// for work that may be done ahead while its owner waits. WaitFor(ticket)
// waits until a job (and those before it) is done; Settle() drops the jobs
// not yet begun and waits for the one under way, so after it the owner
// knows nothing runs behind its back. The destructor settles and joins.
#include <cstdint>
#include <deque>
#include <functional>
#include <thread>

#include "platform/os/system_condition.h"

namespace pellux {

class TBackgroundWorker {
public:
  TBackgroundWorker() = default;
  ~TBackgroundWorker();
  TBackgroundWorker(const TBackgroundWorker&) = delete;
  TBackgroundWorker& operator=(const TBackgroundWorker&) = delete;

  // Queues `job`; the thread starts with the first one. A job's exception
  // is dropped: what it did ahead is redone, with its errors, where needed.
  // Returns the job's ticket.
  uint64_t Post(std::function<void()> job);
  void WaitFor(uint64_t ticket);
  void Settle();

private:
  void run();

  // The system's own: the painter hands a frame's build-ahead over here.
  TSystemLock lock_;
  TSystemCondition changed_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  uint64_t posted_ = 0;
  uint64_t done_ = 0;  // jobs run or dropped, in order
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace pellux
