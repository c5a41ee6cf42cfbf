#include <mutex>

#include "platform/ui/application.h"

namespace {
std::mutex hookLock;
std::function<void()>& wakeHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void SetGuiWakeHook(std::function<void()> wake) {
  std::lock_guard guard(hookLock);
  wakeHook() = std::move(wake);
}

void ServiceGuiRequests() {}
