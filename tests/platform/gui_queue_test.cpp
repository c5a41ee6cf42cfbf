// The GUI-thread request queue, driven by the test thread (the GUI thread)
// without an event loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/errors.h"
#include "platform/threads/gui_queue.h"

using namespace pellux;

TEST(TGuiThreadQueue, StepsRunInTheGuiThreadAndErrorsComeBack) {
  ASSERT_TRUE(TGuiThreadQueue::IsGuiThread());
  std::atomic<int> wakes{0};
  TGuiThreadQueue::SetWakeHook([&] { ++wakes; });
  std::thread::id ranIn;
  std::string caught;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    EXPECT_FALSE(TGuiThreadQueue::IsGuiThread());
    EXPECT_TRUE(TGuiThreadQueue::RunInGuiThread([&] { ranIn = std::this_thread::get_id(); }));
    try {
      TGuiThreadQueue::RunInGuiThread([] { throw EAbort("step failed"); });
    } catch (const EAbort& e) {
      caught = e.Message();
    }
    done = true;
  });
  EXPECT_TRUE(TGuiThreadQueue::WaitUntil([&] { return done.load(); }, 10000));
  worker.join();
  TGuiThreadQueue::SetWakeHook(nullptr);
  EXPECT_EQ(ranIn, std::this_thread::get_id());
  EXPECT_EQ(caught, "step failed");
  EXPECT_EQ(wakes.load(), 2);
  EXPECT_FALSE(TGuiThreadQueue::HasPending());
}

TEST(TGuiThreadQueue, AStoppedWorkerIsReleasedWithoutItsStepRunning) {
  std::atomic<bool> stop{false};
  std::atomic<int> result{-1};
  bool ran = false;
  std::thread worker([&] { result = TGuiThreadQueue::RunInGuiThread([&] { ran = true; }, &stop) ? 1 : 0; });
  while (!TGuiThreadQueue::HasPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The GUI thread has not serviced it yet: stopping alone releases the worker.
  stop = true;
  TGuiThreadQueue::StopFlagChanged();
  worker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(TGuiThreadQueue::Service(), 0);
  EXPECT_FALSE(ran);
  // Already stopped: nothing is queued at all; in the GUI thread likewise.
  std::thread late([&] { EXPECT_FALSE(TGuiThreadQueue::RunInGuiThread([&] { ran = true; }, &stop)); });
  late.join();
  EXPECT_FALSE(TGuiThreadQueue::RunInGuiThread([&] { ran = true; }, &stop));
  EXPECT_FALSE(ran);
}

TEST(TGuiThreadQueue, WaitUntilTimesOutAndOtherThreadsCannotService) {
  EXPECT_FALSE(TGuiThreadQueue::WaitUntil([] { return false; }, 30));
  int ran = 0;
  TGuiThreadQueue::Post([&] { ++ran; });
  std::thread other([] { EXPECT_EQ(TGuiThreadQueue::Service(), 0); });
  other.join();
  EXPECT_EQ(TGuiThreadQueue::Service(), 1);
  EXPECT_EQ(ran, 1);
}

namespace {
// The GUI thread asleep as in an event loop: blocked until the wake hook
// signals it, then servicing the queue.
struct TSleepingLoop {
  std::mutex lock;
  std::condition_variable woken;
  int unread = 0;
  std::atomic<int> wakes{0};
  TSleepingLoop() {
    TGuiThreadQueue::SetWakeHook([this] {
      ++wakes;
      std::lock_guard guard(lock);
      ++unread;
      woken.notify_one();
    });
  }
  ~TSleepingLoop() { TGuiThreadQueue::SetWakeHook(nullptr); }
  // Sleeps until woken, then runs what was queued: how many steps ran, or
  // -1 after 10 s asleep.
  int SleepAndService() {
    {
      std::unique_lock guard(lock);
      if (!woken.wait_for(guard, std::chrono::seconds(10), [&] { return unread > 0; })) return -1;
      unread = 0;
    }
    return TGuiThreadQueue::Service();
  }
};
}  // namespace

TEST(TGuiThreadQueue, AWorkersStepRunsInTheSleepingGuiThreadThatItWakes) {
  TSleepingLoop loop;
  const std::thread::id gui = std::this_thread::get_id();
  std::thread::id ranIn;
  bool inStepIsGui = false, inWorkerIsGui = true;
  std::string caught;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    inWorkerIsGui = TGuiThreadQueue::IsGuiThread();
    EXPECT_TRUE(TGuiThreadQueue::RunInGuiThread([&] {
      ranIn = std::this_thread::get_id();
      inStepIsGui = TGuiThreadQueue::IsGuiThread();
    }));
    try {
      TGuiThreadQueue::RunInGuiThread([] { throw EAbort("step failed"); });
    } catch (const EAbort& e) {
      caught = e.Message();
    }
    done = true;
  });
  // Asleep until the worker wakes it, once a step.
  int ran = 0;
  for (int woken; ran < 2 && (woken = loop.SleepAndService()) >= 0;) ran += woken;
  worker.join();
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(done.load());
  EXPECT_EQ(ranIn, gui);
  EXPECT_TRUE(inStepIsGui);
  EXPECT_FALSE(inWorkerIsGui);
  EXPECT_EQ(caught, "step failed");
  EXPECT_EQ(loop.wakes.load(), 2);
  EXPECT_FALSE(TGuiThreadQueue::HasPending());
}

TEST(TGuiThreadQueue, TheGuiThreadWaitingForAWorkerUnderItsLockRunsTheWorkersStep) {
  // The GUI thread holds a lock of its own (a picture's painter list) and
  // waits for a worker whose step takes that lock again: the step runs in
  // the GUI thread, inside the wait, so nobody blocks on anybody.
  std::recursive_timed_mutex guiOnly;
  std::unique_lock held(guiOnly);
  std::atomic<bool> done{false};
  bool tookLock = false;
  std::thread::id ranIn;
  std::thread worker([&] {
    TGuiThreadQueue::RunInGuiThread([&] {
      // Bounded, so that a step run elsewhere fails the test instead of hanging it.
      std::unique_lock again(guiOnly, std::chrono::seconds(10));
      tookLock = again.owns_lock();
      ranIn = std::this_thread::get_id();
    });
    done = true;
  });
  EXPECT_TRUE(TGuiThreadQueue::WaitUntil([&] { return done.load(); }, 10000));
  held.unlock();
  worker.join();
  EXPECT_TRUE(tookLock);
  EXPECT_EQ(ranIn, std::this_thread::get_id());
}
