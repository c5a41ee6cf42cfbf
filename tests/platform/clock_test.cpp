// Events on the real clock, and the virtual clock's exact, repeatable waits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/threads/gui_queue.h"
#include "platform/threads/virtual_clock.h"

using namespace pellux;

TEST(AutoResetEvent, OneSetLetsOneWaitThrough) {
  TAutoResetEvent event;
  EXPECT_EQ(WaitForSingleObject(&event, 0), wrTimeout);
  event.Set();
  event.Set();
  EXPECT_EQ(WaitForSingleObject(&event, 0), wrSignaled);
  EXPECT_EQ(WaitForSingleObject(&event, 0), wrTimeout);  // reset by the first wait
  EXPECT_EQ(WaitForSingleObject(nullptr, kWaitForever), wrError);
  EXPECT_EQ(WaitForSingleObject(&event, 5), wrTimeout);
  std::thread setter([&] { SetEvent(&event); });
  EXPECT_EQ(WaitForSingleObject(&event, kWaitForever), wrSignaled);
  setter.join();
  // A timed wait ends at a set, and a timeout never ends one early.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SetEvent(&event);
  });
  EXPECT_EQ(WaitForSingleObject(&event, 60000), wrSignaled);
  late.join();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(&event, 30), wrTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

namespace {
// What a frame loop does: sleeps, timed waits, one wait cut short.
std::vector<TWaitRecord> runSequence(TVirtualClock& clock) {
  // Installed before the worker starts and kept until after the join, so that all the worker's
  // waits run on this clock although it is another thread.
  TScopedClock use(clock);
  TAutoResetEvent event;
  std::thread worker([&] {
    Sleep(0);
    WaitForSingleObject(&event, 120);
    Sleep(36);
    event.Set();
    WaitForSingleObject(&event, 240);  // already set: no time passes
    WaitForSingleObject(&event, 0);
    WaitForSingleObject(nullptr, 50);
    WaitForSingleObject(&event, 360);
  });
  worker.join();
  return clock.Waits();
}
}  // namespace

TEST(VirtualClock, FreeRunningWaitsAreExactAndRepeatable) {
  TVirtualClock first(1000), second(1000);
  std::vector<TWaitRecord> a = runSequence(first), b = runSequence(second);
  struct Expected { TWaitKind kind; int64_t start, requested; TWaitResult result; int64_t end; };
  // Each wait starts where the one before it ended: 1000 + 120 = 1120, + 36 = 1156, + 360 = 1516.
  // The three waits in between are signalled, zero-length or on a null handle and stay at 1156.
  const Expected expected[] = {
      {wkSleep, 1000, 0, wrTimeout, 1000},     {wkEvent, 1000, 120, wrTimeout, 1120},
      {wkSleep, 1120, 36, wrTimeout, 1156},    {wkEvent, 1156, 240, wrSignaled, 1156},
      {wkEvent, 1156, 0, wrTimeout, 1156},     {wkEvent, 1156, 50, wrError, 1156},
      {wkEvent, 1156, 360, wrTimeout, 1516},
  };
  ASSERT_EQ(a.size(), std::size(expected));
  ASSERT_EQ(b.size(), a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Kind, expected[i].kind) << i;
    EXPECT_EQ(a[i].StartMs, expected[i].start) << i;
    EXPECT_EQ(a[i].RequestedMs, expected[i].requested) << i;
    EXPECT_EQ(a[i].Result, expected[i].result) << i;
    EXPECT_EQ(a[i].EndMs, expected[i].end) << i;
    EXPECT_EQ(b[i].EndMs, a[i].EndMs) << i;
  }
  EXPECT_EQ(first.NowMs(), 1516);
}

TEST(VirtualClock, TimeGetTimeWrapsWhileTheDifferenceStaysRight) {
  // 100 ms short of 2^32, so 250 ms later the 32-bit reading has wrapped to 250 - 100 = 150.
  TVirtualClock clock((int64_t(1) << 32) - 100);
  TScopedClock use(clock);
  uint32_t before = timeGetTime();
  Sleep(250);
  uint32_t after = timeGetTime();
  EXPECT_EQ(after, 150u);
  // Unsigned subtraction works modulo 2^32, so 150 - 4294967196 gives 250 across the wrap.
  EXPECT_EQ(uint32_t(after - before), 250u);
  EXPECT_EQ(MonotonicMs() - ((int64_t(1) << 32) - 100), 250);
}

TEST(VirtualClock, HeldWaitsEndWhenTheTestMovesTimeOrSetsTheEvent) {
  TVirtualClock clock(0);
  clock.SetHeld(true);
  TScopedClock use(clock);
  TAutoResetEvent event;
  TWaitResult first = wrError, second = wrError;
  std::thread worker([&] {
    first = WaitForSingleObject(&event, 500);
    second = WaitForSingleObject(&event, kWaitForever);
  });
  ASSERT_TRUE(TGuiThreadQueue::WaitUntil([&] { return clock.BlockedWaiters() == 1; }, 10000));
  EXPECT_EQ(clock.NowMs(), 0);
  EXPECT_TRUE(clock.AdvanceToNextDeadline());
  ASSERT_TRUE(TGuiThreadQueue::WaitUntil([&] { return clock.Waits().size() == 1; }, 10000));
  ASSERT_TRUE(TGuiThreadQueue::WaitUntil([&] { return clock.BlockedWaiters() == 1; }, 10000));
  EXPECT_FALSE(clock.AdvanceToNextDeadline());  // an endless wait has no end to move to
  clock.Advance(1000);
  event.Set();
  worker.join();
  EXPECT_EQ(first, wrTimeout);
  EXPECT_EQ(second, wrSignaled);
  auto waits = clock.Waits();
  EXPECT_EQ(waits[0].EndMs, 500);
  EXPECT_EQ(waits[1].EndMs, 1500);
}
