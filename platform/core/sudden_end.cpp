#include "platform/core/sudden_end.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace pellux {

namespace {

// Recursive: a step may register another step or end the registration of
// one other than itself.
std::recursive_mutex& stepsLock() {
  static std::recursive_mutex lock;
  return lock;
}
TSuddenEndStep* gFirst = nullptr;
TSuddenEndStep* gLast = nullptr;

}  // namespace

TSuddenEndStep::TSuddenEndStep(std::function<void()> step) : step_(std::move(step)) {
  std::lock_guard lock(stepsLock());
  previous_ = gLast;
  if (gLast) gLast->next_ = this;
  else gFirst = this;
  gLast = this;
}

TSuddenEndStep::~TSuddenEndStep() {
  std::lock_guard lock(stepsLock());
  if (previous_) previous_->next_ = next_;
  else gFirst = next_;
  if (next_) next_->previous_ = previous_;
  else gLast = previous_;
}

void RunSuddenEndSteps() {
  std::lock_guard lock(stepsLock());
  static bool ran = false;
  if (ran) return;
  ran = true;
  for (TSuddenEndStep* step = gFirst; step; step = step->next_) {
    try {
      if (step->step_) step->step_();
    } catch (...) {
      // Ending anyway: the other steps still run.
    }
  }
}

void EndSuddenly(const std::string& message, int status) {
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  RunSuddenEndSteps();
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // No unwinding and no static destructors: other threads still run and
  // may use what those would free.
  std::_Exit(status);
}

}  // namespace pellux
