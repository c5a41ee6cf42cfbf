// The end of a run goes through the GUI thread twice: once, waited for, to
// run OnTerminate; then, posted, to free the object, which joins the
// finished thread there, so nothing of the object is touched after the
// worker let go of it.
#include "platform/threads/thread.h"

#include <cerrno>
#include <system_error>

#include "platform/core/errors.h"
#include "platform/threads/gui_queue.h"
#include "platform/os/error_text.h"
#include "platform/threads/lock_order.h"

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

TThread::~TThread() {
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();  // freed by its own run (never done here; kept safe)
    } else {
      Terminate();
      WaitFor();
      thread_.join();
    }
  }
  --liveObjects;
}

void TThread::Resume() {
  bool expected = false;
  if (!started_.compare_exchange_strong(expected, true)) return;
  try {
    thread_ = std::thread([this] { threadMain(); });
  } catch (const std::system_error& e) {
    started_ = false;
    errno = e.code().value();
    CheckSystemCall(false);
  }
}

void TThread::Terminate() {
  terminated_.store(true);
  TGuiThreadQueue::StopFlagChanged();
}

bool TThread::Synchronize(const std::function<void()>& step) {
  if (Terminated()) return false;
  return TGuiThreadQueue::RunInGuiThread(step, &terminated_);
}

int TThread::WaitFor() {
  if (!started_.load()) return ReturnValue;
  lock_order::WaitingForAnotherThread();
  if (TGuiThreadQueue::IsGuiThread()) {
    TGuiThreadQueue::WaitUntil([this] { return finished_.load(); });
  } else {
    std::unique_lock lock(finishLock_);
    finishSignal_.wait(lock, [this] { return finished_.load(); });
  }
  return ReturnValue;
}

void TThread::threadMain() {
  try {
    Execute();
  } catch (...) {
    FatalException = std::current_exception();
  }
  bool freeIt = false;
  // Runs whatever the stop flag says: the owner learns of the end here.
  TGuiThreadQueue::RunInGuiThread([this, &freeIt] {
    try {
      if (OnTerminate) OnTerminate(this);
    } catch (...) {
      // The GUI thread's error, not this thread's: it is shown there.
      TGuiThreadQueue::HandleError(std::current_exception());
    }
    freeIt = FreeOnTerminate;
  });
  if (freeIt) {
    finished_.store(true);
    TGuiThreadQueue::Post([this] { delete this; });
    return;  // the object may be gone from here on
  }
  {
    std::lock_guard guard(finishLock_);
    finished_.store(true);
  }
  finishSignal_.notify_all();
  TGuiThreadQueue::Poke();
}

}  // namespace pellux
