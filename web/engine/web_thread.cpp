// The page's stand-in for platform/threads/thread.cpp: the same interface,
// built for the page in its place. A page has one thread: a started object
// runs its run method at once, in the caller, to its end. The painter's waits go to
// the page's clock (page_clock.h), which hands the thread back to the
// browser while they last, so the page stays live while a painter runs.
#include <atomic>

#include "platform/threads/gui_queue.h"
#include "platform/threads/thread.h"

namespace pellux {

namespace {
std::atomic<int> liveObjects{0};
}

int LiveThreadObjectCount() { return liveObjects.load(); }

bool WaitForThreadObjectsFreed(int64_t timeoutMs) {
  return TGuiThreadQueue::WaitUntil([] { return LiveThreadObjectCount() == 0; }, timeoutMs);
}

TThread::TThread(bool createSuspended) {
  ++liveObjects;
  if (!createSuspended) Resume();
}

TThread::~TThread() { --liveObjects; }

void TThread::Resume() {
  bool expected = false;
  if (!started_.compare_exchange_strong(expected, true)) return;
  threadMain();
}

void TThread::Terminate() {
  terminated_.store(true);
  TGuiThreadQueue::StopFlagChanged();
}

bool TThread::Synchronize(const std::function<void()>& step) {
  if (Terminated()) return false;
  return TGuiThreadQueue::RunInGuiThread(step, &terminated_);
}

int TThread::WaitFor() { return ReturnValue; }

void TThread::threadMain() {
  try {
    Execute();
  } catch (...) {
    FatalException = std::current_exception();
  }
  try {
    if (OnTerminate) OnTerminate(this);
  } catch (...) {
    TGuiThreadQueue::HandleError(std::current_exception());
  }
  finished_.store(true);
  // As in a desktop build, the object goes in a later step, after its
  // starter has let go of it.
  if (FreeOnTerminate) TGuiThreadQueue::Post([this] { delete this; });
}

}  // namespace pellux
