// The GUI-thread request queue, driven by the test thread (the GUI thread)
// without an event loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/core/errors.h"
#include "platform/threads/gui_queue.h"

using namespace pellux;

TEST(GuiThreadQueue, StepsRunInTheGuiThreadAndErrorsComeBack) {
  ASSERT_TRUE(GuiThreadQueue::IsGuiThread());
  std::atomic<int> wakes{0};
  GuiThreadQueue::SetWakeHook([&] { ++wakes; });
  std::thread::id ranIn;
  std::string caught;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    EXPECT_FALSE(GuiThreadQueue::IsGuiThread());
    EXPECT_TRUE(GuiThreadQueue::RunInGuiThread([&] { ranIn = std::this_thread::get_id(); }));
    try {
      GuiThreadQueue::RunInGuiThread([] { throw EAbort("step failed"); });
    } catch (const EAbort& e) {
      caught = e.Message();
    }
    done = true;
  });
  EXPECT_TRUE(GuiThreadQueue::WaitUntil([&] { return done.load(); }, 10000));
  worker.join();
  GuiThreadQueue::SetWakeHook(nullptr);
  EXPECT_EQ(ranIn, std::this_thread::get_id());
  EXPECT_EQ(caught, "step failed");
  EXPECT_EQ(wakes.load(), 2);
  EXPECT_FALSE(GuiThreadQueue::HasPending());
}

TEST(GuiThreadQueue, AStoppedWorkerIsReleasedWithoutItsStepRunning) {
  std::atomic<bool> stop{false};
  std::atomic<int> result{-1};
  bool ran = false;
  std::thread worker([&] { result = GuiThreadQueue::RunInGuiThread([&] { ran = true; }, &stop) ? 1 : 0; });
  while (!GuiThreadQueue::HasPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The GUI thread has not serviced it yet: stopping alone releases the worker.
  stop = true;
  GuiThreadQueue::StopFlagChanged();
  worker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(GuiThreadQueue::Service(), 0);
  EXPECT_FALSE(ran);
  // Already stopped: nothing is queued at all; in the GUI thread likewise.
  std::thread late([&] { EXPECT_FALSE(GuiThreadQueue::RunInGuiThread([&] { ran = true; }, &stop)); });
  late.join();
  EXPECT_FALSE(GuiThreadQueue::RunInGuiThread([&] { ran = true; }, &stop));
  EXPECT_FALSE(ran);
}

TEST(GuiThreadQueue, WaitUntilTimesOutAndOtherThreadsCannotService) {
  EXPECT_FALSE(GuiThreadQueue::WaitUntil([] { return false; }, 30));
  int ran = 0;
  GuiThreadQueue::Post([&] { ++ran; });
  std::thread other([] { EXPECT_EQ(GuiThreadQueue::Service(), 0); });
  other.join();
  EXPECT_EQ(GuiThreadQueue::Service(), 1);
  EXPECT_EQ(ran, 1);
}

namespace {
// The backend's side of standing in, with a plain mutex for the toolkit's
// lock: the GUI thread holds it except while "asleep" in its loop.
struct ToyToolkitLock {
  std::mutex lock;
  std::atomic<bool> asleep{false};
  std::atomic<int> leaves{0};

  void Install() {
    GuiThreadQueue::SetStandIn({
        [this] {
          if (!asleep) return false;
          lock.lock();
          if (asleep) return true;
          lock.unlock();
          return false;
        },
        [this] {
          ++leaves;
          lock.unlock();
        },
        [this] { lock.unlock(); },
        [this] { lock.lock(); },
    });
  }
  ~ToyToolkitLock() { GuiThreadQueue::SetStandIn({}); }
};
}  // namespace

TEST(GuiThreadQueue, AWorkerStandsInForASleepingGuiThreadAndIsHandedOverOtherwise) {
  ToyToolkitLock toolkit;
  toolkit.Install();
  std::atomic<int> wakes{0};
  GuiThreadQueue::SetWakeHook([&] { ++wakes; });

  // Asleep: the step runs in the worker, counted as the GUI thread, and its
  // error still comes back; nothing is queued and nobody is woken.
  toolkit.asleep = true;
  std::thread::id ranIn;
  bool looksLikeGui = false;
  std::string caught;
  std::thread worker([&] {
    EXPECT_TRUE(GuiThreadQueue::RunInGuiThread([&] {
      ranIn = std::this_thread::get_id();
      looksLikeGui = GuiThreadQueue::IsGuiThread();
    }));
    try {
      GuiThreadQueue::RunInGuiThread([] { throw EAbort("step failed"); });
    } catch (const EAbort& e) {
      caught = e.Message();
    }
    EXPECT_FALSE(GuiThreadQueue::IsGuiThread());
  });
  const std::thread::id workerId = worker.get_id();
  worker.join();
  EXPECT_EQ(ranIn, workerId);
  EXPECT_TRUE(looksLikeGui);
  EXPECT_EQ(caught, "step failed");
  EXPECT_EQ(toolkit.leaves.load(), 2);
  EXPECT_EQ(wakes.load(), 0);
  EXPECT_FALSE(GuiThreadQueue::HasPending());

  // A stopped worker's step does not run there either.
  std::atomic<bool> stop{true};
  bool ran = false;
  std::thread stopped([&] { EXPECT_FALSE(GuiThreadQueue::RunInGuiThread([&] { ran = true; }, &stop)); });
  stopped.join();
  EXPECT_FALSE(ran);

  // Awake: handed over as before.
  toolkit.asleep = false;
  std::atomic<bool> done{false};
  std::thread awake([&] {
    GuiThreadQueue::RunInGuiThread([&] { ranIn = std::this_thread::get_id(); });
    done = true;
  });
  EXPECT_TRUE(GuiThreadQueue::WaitUntil([&] { return done.load(); }, 10000));
  awake.join();
  EXPECT_EQ(ranIn, std::this_thread::get_id());
  GuiThreadQueue::SetWakeHook(nullptr);
}

TEST(GuiThreadQueue, TheGuiThreadWaitingForAWorkerLetsItStandIn) {
  // The GUI thread holds the lock inside its loop (a handler running) and
  // waits for the worker, which is blocked on that lock: no deadlock.
  ToyToolkitLock toolkit;
  toolkit.Install();
  toolkit.lock.lock();
  toolkit.asleep = true;
  std::atomic<bool> done{false};
  std::thread::id ranIn;
  std::thread worker([&] {
    GuiThreadQueue::RunInGuiThread([&] { ranIn = std::this_thread::get_id(); });
    done = true;
  });
  const std::thread::id workerId = worker.get_id();
  EXPECT_TRUE(GuiThreadQueue::WaitUntil([&] { return done.load(); }, 10000));
  worker.join();
  toolkit.asleep = false;
  toolkit.lock.unlock();
  EXPECT_EQ(ranIn, workerId);
  EXPECT_EQ(toolkit.leaves.load(), 1);
}
