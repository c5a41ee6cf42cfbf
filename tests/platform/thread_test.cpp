// Thread objects: termination handler in the GUI thread, freeing after it,
// the stop flag releasing a worker, and many start/stop cycles of a worker
// shaped like an animation painter.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/errors.h"
#include "platform/threads/gui_queue.h"
#include "platform/threads/thread.h"
#include "platform/threads/thread_list.h"
#include "platform/threads/virtual_clock.h"

using namespace pellux;

namespace {
class TWorker : public TThread {
public:
  std::function<void(TWorker&)> body;
  ~TWorker() override {
    Terminate();
    WaitFor();
  }
  using TThread::Synchronize;

protected:
  void Execute() override { body(*this); }
};

// Waits between "frames" on its event, hands every frame to the GUI thread,
// and removes itself from the live list when it ends.
class TLooper : public TThread {
public:
  TLooper(TThreadList<TLooper>& live, int& frames) : live_(live), frames_(frames) {
    FreeOnTerminate = true;
    live_.Add(this);
    OnTerminate = [this](TThread*) {
      TThreadList<TLooper>::Locked again(live_);  // the GUI thread may hold it already
      live_.Remove(this);
    };
  }
  void Stop() {
    Terminate();
    SetEvent(wake_.get());
    Resume();  // a suspended one runs to its end
  }

protected:
  void Execute() override {
    while (!Terminated()) {
      Synchronize([this] { ++frames_; });
      WaitForSingleObject(wake_.get(), 120);
    }
  }

private:
  TThreadList<TLooper>& live_;
  int& frames_;
  std::unique_ptr<TAutoResetEvent> wake_ = CreateAutoResetEvent();
};
}  // namespace

TEST(Thread, TerminationHandlerRunsInTheGuiThreadAndErrorsAreKept) {
  int before = LiveThreadObjectCount();
  {
    TWorker worker;
    EXPECT_TRUE(worker.Suspended());
    worker.body = [](TWorker& w) {
      w.Synchronize([] {});
      throw EAbort("run failed");
    };
    std::thread::id handlerThread;
    worker.OnTerminate = [&](TThread*) { handlerThread = std::this_thread::get_id(); };
    worker.Start();
    worker.WaitFor();  // services the queue: the handler needs the GUI thread
    EXPECT_TRUE(worker.Finished());
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    ASSERT_TRUE(worker.FatalException);
    EXPECT_THROW(std::rethrow_exception(worker.FatalException), EAbort);
  }
  {
    TWorker never;  // never started: nothing runs, nothing waits
    bool ran = false;
    never.OnTerminate = [&](TThread*) { ran = true; };
    never.body = [&](TWorker&) { ran = true; };
  }
  EXPECT_EQ(LiveThreadObjectCount(), before);
}

TEST(Thread, StoppingReleasesAWorkerWaitingForTheGuiThread) {
  TWorker worker;
  std::atomic<bool> asked{false};
  bool stepRan = false, released = false;
  worker.body = [&](TWorker& w) {
    asked = true;
    released = !w.Synchronize([&] { stepRan = true; });
  };
  worker.Start();
  while (!TGuiThreadQueue::HasPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  worker.Terminate();  // before the GUI thread looked at the request
  worker.WaitFor();
  EXPECT_TRUE(released);
  EXPECT_FALSE(stepRan);
}

TEST(Thread, ThousandStartStopCyclesLeaveNothingBehind) {
  TVirtualClock clock;
  TScopedClock use(clock);
  int before = LiveThreadObjectCount();
  TThreadList<TLooper> live;
  int frames = 0;
  for (int cycle = 0; cycle < 1000; ++cycle) {
    auto* looper = new TLooper(live, frames);  // frees itself after its handler
    if (cycle % 3 != 2) looper->Start();
    if (cycle % 3 == 1) TGuiThreadQueue::WaitUntil([&] { return frames > cycle / 3; }, 10000);
    {
      // Stopping and waiting while holding the live list, as a draw does.
      TThreadList<TLooper>::Locked hold(live);
      looper->Stop();
      ASSERT_TRUE(TGuiThreadQueue::WaitUntil([&] { return live.Count() == 0; }, 10000)) << cycle;
    }
  }
  ASSERT_TRUE(TGuiThreadQueue::WaitUntil([&] { return LiveThreadObjectCount() == before; }, 10000));
  EXPECT_GE(frames, 333);
}
