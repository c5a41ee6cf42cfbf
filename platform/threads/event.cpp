// Set and Reset under the event's own lock, so a waiter checking the state
// cannot miss the wake-up.
#include "platform/threads/event.h"

namespace pellux {

void TAutoResetEvent::Set() {
  {
    std::lock_guard guard(mutex_);
    signalled_ = true;
  }
  condition_.NotifyAll();
}

void TAutoResetEvent::Reset() {
  std::lock_guard guard(mutex_);
  signalled_ = false;
}

}  // namespace pellux
