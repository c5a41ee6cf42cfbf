#pragma once
// Runs a step on every way out of a scope (releasing what a system call
// made, in reverse order of creation).
#include <utility>

namespace pellux {

template <class F>
class ScopeExit {
public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

private:
  F f_;
};

}  // namespace pellux
