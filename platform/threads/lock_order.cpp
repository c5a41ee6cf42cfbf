#include "platform/threads/lock_order.h"

#include <cstdio>
#include <cstdlib>

#include "platform/threads/gui_queue.h"

namespace pellux {

bool TLockOrderRecord::Take(TLockRank rank) {
  for (int i = 0; i < count_; ++i)
    if (held_[i] > rank) return false;
  if (count_ == kDepth) return false;
  held_[count_++] = rank;
  return true;
}

void TLockOrderRecord::Release(TLockRank rank) {
  for (int i = count_ - 1; i >= 0; --i)
    if (held_[i] == rank) {
      for (int j = i; j + 1 < count_; ++j) held_[j] = held_[j + 1];
      --count_;
      return;
    }
}

bool TLockOrderRecord::Holds(TLockRank rank) const {
  for (int i = 0; i < count_; ++i)
    if (held_[i] == rank) return true;
  return false;
}

#ifndef NDEBUG
namespace lock_order {
namespace {
thread_local TLockOrderRecord tHeld;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "lock order violated: %s\n", what);
  std::abort();
}
}  // namespace

void Taking(TLockRank rank) {
  if (rank == TLockRank::PainterList && !TGuiThreadQueue::IsGuiThread())
    fail("a painter list taken outside the GUI thread");
  if (!tHeld.Take(rank)) fail("a lock taken while holding one that comes after it");
}

void Released(TLockRank rank) { tHeld.Release(rank); }

void WaitingForAnotherThread() {
  if (tHeld.Holds(TLockRank::RenderLock)) fail("a wait for another thread begun holding a RenderLock");
}
}  // namespace lock_order
#endif

}  // namespace pellux
