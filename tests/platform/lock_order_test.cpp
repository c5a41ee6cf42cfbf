// The order the program's locks nest in, as the debug builds check it.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/threads/lock_order.h"
#include "platform/threads/thread_list.h"

using namespace pellux;

TEST(LockOrder, ALockIsRefusedAfterOneThatComesLaterAndRecursionIsAllowed) {
  TLockOrderRecord held;
  EXPECT_TRUE(held.Take(TLockRank::PainterList));
  EXPECT_TRUE(held.Take(TLockRank::RenderLock));
  EXPECT_TRUE(held.Take(TLockRank::RenderLock));  // the same recursive lock again
  EXPECT_FALSE(held.Take(TLockRank::PainterList));
  held.Release(TLockRank::RenderLock);
  EXPECT_TRUE(held.Holds(TLockRank::RenderLock));
  held.Release(TLockRank::RenderLock);
  EXPECT_FALSE(held.Holds(TLockRank::RenderLock));
  EXPECT_TRUE(held.Take(TLockRank::PainterList));  // again inside itself, nothing later held

  TLockOrderRecord other;
  EXPECT_TRUE(other.Take(TLockRank::RenderLock));
  EXPECT_FALSE(other.Take(TLockRank::PainterList));
  EXPECT_FALSE(other.Holds(TLockRank::PainterList));
}

#ifndef NDEBUG
namespace {
using TestRenderLock = TRankedMutex<std::recursive_mutex, TLockRank::RenderLock>;

void painterListInsideRenderLock() {
  TestRenderLock render;
  TThreadList<int> painters;
  std::lock_guard first(render);
  painters.Count();
}

void painterListInAWorker() {
  TThreadList<int> painters;
  std::thread worker([&] { painters.Count(); });
  worker.join();
}

void waitHoldingRenderLock() {
  TestRenderLock render;
  std::lock_guard held(render);
  lock_order::WaitingForAnotherThread();
}
}  // namespace

// The checks of the builds without NDEBUG end the program on each fault.
TEST(LockOrderDeathTest, TheDebugBuildEndsOnEachFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(painterListInsideRenderLock(), "taken while holding one that comes after it");
  EXPECT_DEATH(painterListInAWorker(), "painter list taken outside the GUI thread");
  EXPECT_DEATH(waitHoldingRenderLock(), "begun holding a RenderLock");
}
#endif
