#pragma once
// The locks of the program and the one order they nest in. A thread may
// take a lock only while it holds none that comes later in this list; the
// same recursive lock may be taken again.
//
//  1. A picture's painter list (LivePainters, a TThreadList): the painters
//     alive on the picture and its active one. GUI thread only; held across
//     GUI-thread waits for painters, which run the painters' steps (their
//     detach takes it again).
//  2. A picture's RenderLock: its frames' bitmaps, masks, palettes and kept
//     pixels while they are built, read or dropped. GUI thread, painters and
//     their build-ahead workers; held for short scopes only, never across a
//     hand-over to the GUI thread or a wait for another thread (they may
//     need it).
//  3. The GUI queue's lock (gui_queue.cpp): its requests, their states, the
//     wake hook and error handler. Any thread; held for a few statements,
//     never while a step or a hook runs: it nests inside everything.
//  Leaves besides, each held for a few statements with nothing taken
//  inside: a thread object's end signal, an event's state, a background
//  worker's queue, the virtual clock, the sound mixer's list, and the
//  desktop backend's display-opening mutex (the opening thread's results,
//  taken by that thread and by the GUI thread waiting for them). The
//  desktop toolkit's own lock is not switched on: workers never call the
//  toolkit or the display.
//
// Builds without NDEBUG check the ranked locks as they are taken and end
// the program with a message on a lock taken out of order, a painter list
// taken outside the GUI thread, or a wait begun holding a RenderLock.
#include <mutex>

namespace pellux {

enum class TLockRank : int { PainterList = 1, RenderLock = 2 };

// The record of the ranked locks one thread holds, kept by the checks
// below; usable on its own.
class TLockOrderRecord {
public:
  // False (nothing recorded) when `rank` may not be taken now.
  bool Take(TLockRank rank);
  void Release(TLockRank rank);
  bool Holds(TLockRank rank) const;

private:
  static constexpr int kDepth = 16;
  TLockRank held_[kDepth] = {};
  int count_ = 0;
};

namespace lock_order {
#ifdef NDEBUG
inline constexpr bool kChecked = false;
inline void Taking(TLockRank) {}
inline void Released(TLockRank) {}
inline void WaitingForAnotherThread() {}
#else
inline constexpr bool kChecked = true;
void Taking(TLockRank rank);
void Released(TLockRank rank);
// Before a thread blocks until another acts.
void WaitingForAnotherThread();
#endif
}  // namespace lock_order

// A mutex whose taking is checked against the order above.
template <class Mutex, TLockRank Rank>
class TRankedMutex {
public:
  void lock() {
    lock_order::Taking(Rank);
    mutex_.lock();
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    lock_order::Taking(Rank);
    return true;
  }
  void unlock() {
    mutex_.unlock();
    lock_order::Released(Rank);
  }

private:
  Mutex mutex_;
};

}  // namespace pellux
