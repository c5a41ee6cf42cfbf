#pragma once
// A worker thread object after the class library's: created suspended,
// started once, told to stop through an atomic flag that its run method
// checks, and never killed. When the run method returns, OnTerminate runs
// in the GUI thread; with FreeOnTerminate the object is then freed (in the
// GUI thread, after the handler). An object that is not freed on
// termination is freed by its owner, which stops it and waits for it; a
// derived class whose run method uses its own members does that in its own
// destructor (Terminate, WaitFor), before those members go.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace pellux {

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread {
public:
  explicit TThread(bool createSuspended = true);
  // Stops the thread and waits for it (servicing the GUI queue when called
  // there). A thread never started is not started by this.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts the run method in a thread of its own; once only.
  void Resume();
  void Start() { Resume(); }
  // Sets the stop flag and releases a GUI-thread request the worker waits on.
  void Terminate();
  bool Terminated() const { return terminated_.load(); }
  bool Suspended() const { return !started_.load(); }
  bool Finished() const { return finished_.load(); }
  // Waits until the run has ended and OnTerminate has run; in the GUI thread
  // it services the request queue meanwhile. Not for FreeOnTerminate objects.
  int WaitFor();

  bool FreeOnTerminate = false;
  std::function<void(TThread* sender)> OnTerminate;
  // Kept for the callers that set it; threads all run at the normal priority.
  TThreadPriority Priority = tpNormal;
  int ReturnValue = 0;
  // An exception that escaped the run method.
  std::exception_ptr FatalException;

protected:
  virtual void Execute() = 0;
  // Runs the step in the GUI thread and waits for it; a stopped thread's step
  // does not run (false). The step's exception is thrown again here.
  bool Synchronize(const std::function<void()>& step);
  const std::atomic<bool>& TerminatedFlag() const { return terminated_; }

private:
  void threadMain();

  std::atomic<bool> terminated_{false};
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::mutex finishLock_;
  std::condition_variable finishSignal_;
  std::thread thread_;
};

// How many thread objects exist; for leak checks in tests.
int LiveThreadObjectCount();
// In the GUI thread: serves the request queue until every thread object is
// gone (a finished one with FreeOnTerminate is freed by a step it leaves in
// the queue) or `timeoutMs` passed; false on time-out. Before a program ends.
bool WaitForThreadObjectsFreed(int64_t timeoutMs);

}  // namespace pellux
