#pragma once
// A sudden end: the process must stop at once, without unwinding, because
// what it runs on is gone (its display connection). Parts that would leave
// something behind register a step; EndSuddenly runs the steps and ends.
#include <functional>
#include <string>

namespace pellux {

// A step registered for as long as this object lives. Steps run in the
// order they were registered.
class TSuddenEndStep {
public:
  explicit TSuddenEndStep(std::function<void()> step);
  ~TSuddenEndStep();
  TSuddenEndStep(const TSuddenEndStep&) = delete;
  TSuddenEndStep& operator=(const TSuddenEndStep&) = delete;

private:
  friend void RunSuddenEndSteps();
  std::function<void()> step_;
  TSuddenEndStep* previous_ = nullptr;
  TSuddenEndStep* next_ = nullptr;
};

// Runs every registered step once; an exception a step raises is dropped.
void RunSuddenEndSteps();

// From any thread: runs the steps, writes `message` as one line on the
// standard error and ends the process with `status`. A second thread that
// comes here meanwhile waits for the end.
[[noreturn]] void EndSuddenly(const std::string& message, int status);

}  // namespace pellux
