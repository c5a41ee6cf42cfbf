// The page's stand-in for platform/threads/background_worker.cpp: the same
// interface, built for the page in its place. A page has one thread: a
// posted job runs at once, so a later wait for it finds it done.
#include "platform/threads/background_worker.h"

namespace pellux {

TBackgroundWorker::~TBackgroundWorker() { ending_ = true; }

uint64_t TBackgroundWorker::Post(std::function<void()> job) {
  busy_ = true;
  try {
    job();
  } catch (...) {
    // Dropped as on the desktop: what it did ahead is redone where needed.
  }
  busy_ = false;
  done_ = ++posted_;
  return posted_;
}

void TBackgroundWorker::WaitFor(uint64_t) {}

void TBackgroundWorker::Settle() {}

void TBackgroundWorker::run() {}

}  // namespace pellux
