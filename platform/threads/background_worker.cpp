#include "platform/threads/background_worker.h"

#include <system_error>

namespace pellux {

TBackgroundWorker::~TBackgroundWorker() {
  {
    std::lock_guard guard(lock_);
    done_ += jobs_.size();
    jobs_.clear();
    ending_ = true;
  }
  changed_.NotifyAll();
  if (thread_.joinable()) thread_.join();
}

uint64_t TBackgroundWorker::Post(std::function<void()> job) {
  uint64_t ticket;
  {
    std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
    ticket = ++posted_;
    // Without a thread (it could not be made) the job is simply not done.
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        done_ += jobs_.size();
        jobs_.clear();
      }
    }
  }
  changed_.NotifyAll();
  return ticket;
}

void TBackgroundWorker::WaitFor(uint64_t ticket) {
  std::unique_lock guard(lock_);
  changed_.WaitFor(guard, -1, [&] { return done_ >= ticket; });
}

void TBackgroundWorker::Settle() {
  std::unique_lock guard(lock_);
  if (!jobs_.empty()) {
    // Only a change wakes anyone: an idle worker stays asleep.
    done_ += jobs_.size();
    jobs_.clear();
    changed_.NotifyAll();
  }
  changed_.WaitFor(guard, -1, [this] { return !busy_; });
}

void TBackgroundWorker::run() {
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.WaitFor(guard, -1, [this] { return ending_ || !jobs_.empty(); });
    if (ending_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    guard.unlock();
    try {
      job();
    } catch (...) {
    }
    guard.lock();
    busy_ = false;
    ++done_;
    changed_.NotifyAll();
  }
}

}  // namespace pellux
