#pragma once
// A list guarded by a recursive lock, after the class library's thread
// list: the holder of the lock may take it again (a handler run while the
// list is locked may lock it once more). Its place among the locks:
// lock_order.h.
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/threads/lock_order.h"

namespace pellux {

template <class T>
class TThreadList {
public:
  std::vector<T*>& LockList() {
    lock_.lock();
    return items_;
  }
  void UnlockList() { lock_.unlock(); }
  void Add(T* item) {
    std::lock_guard guard(lock_);
    if (std::find(items_.begin(), items_.end(), item) == items_.end()) items_.push_back(item);
  }
  void Remove(T* item) {
    std::lock_guard guard(lock_);
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  }
  size_t Count() {
    std::lock_guard guard(lock_);
    return items_.size();
  }

  // Holds the lock for a scope.
  class Locked {
  public:
    explicit Locked(TThreadList& list) : list_(list), items_(list.LockList()) {}
    ~Locked() { list_.UnlockList(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    std::vector<T*>& Items() { return items_; }

  private:
    TThreadList& list_;
    std::vector<T*>& items_;
  };

private:
  TRankedMutex<std::recursive_mutex, TLockRank::PainterList> lock_;
  std::vector<T*> items_;
};

}  // namespace pellux
