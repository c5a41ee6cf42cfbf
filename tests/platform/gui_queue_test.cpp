// The GUI-thread request queue, driven by the test thread (the GUI thread)
// without an event loop.
#include <gtest/gtest.h>

#include <chrono>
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
