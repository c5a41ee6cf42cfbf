#pragma once
// Runs a step on every way out of a scope (releasing what a system call
// made, in reverse order of creation).
#include <utility>

namespace pellux {

template <class F>
class TScopeExit {
public:
  explicit TScopeExit(F f) : f_(std::move(f)) {}
  ~TScopeExit() { f_(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

private:
  F f_;
};

}  // namespace pellux
