// One queue, one lock: a worker's wait checks its request's state and its
// stop flag under the lock that Service and StopFlagChanged notify under, so
// neither the completion nor the stop can slip past a waiting worker.
#include "platform/threads/gui_queue.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/os/system_condition.h"
#include "platform/threads/lock_order.h"

namespace pellux {

namespace {
enum class State { Pending, Running, Done, Cancelled };

struct Request {
  std::function<void()> step;
  const std::atomic<bool>* stop = nullptr;
  bool waited = true;
  State state = State::Pending;
  std::exception_ptr error;
  bool StopRequested() const { return stop && stop->load(); }
};

struct Queue {
  // The system's own: a frame's hand-over waits on these.
  TSystemLock lock;
  TSystemCondition workers;
  TSystemCondition gui;
  std::deque<std::shared_ptr<Request>> pending;
  uint64_t pokes = 0;
  std::function<void()> wakeHook;
  std::function<void(std::exception_ptr)> errorHandler;
  std::thread::id guiThread = std::this_thread::get_id();
};

Queue& queue() {
  static Queue instance;
  return instance;
}

// Taken while static objects are made, in the thread that starts the process.
[[maybe_unused]] const std::thread::id startingThread = (queue(), std::this_thread::get_id());

void announce() {
  Queue& q = queue();
  std::function<void()> hook;
  {
    std::lock_guard guard(q.lock);
    ++q.pokes;
    hook = q.wakeHook;
  }
  q.gui.NotifyAll();
  if (hook) hook();
}
}  // namespace

bool TGuiThreadQueue::IsGuiThread() {
  Queue& q = queue();
  std::lock_guard guard(q.lock);
  return std::this_thread::get_id() == q.guiThread;
}

void TGuiThreadQueue::BindToCurrentThread() {
  Queue& q = queue();
  std::lock_guard guard(q.lock);
  q.guiThread = std::this_thread::get_id();
}

bool TGuiThreadQueue::RunInGuiThread(const std::function<void()>& step, const std::atomic<bool>* stopFlag) {
  if (IsGuiThread()) {
    if (stopFlag && stopFlag->load()) return false;
    step();
    return true;
  }
  lock_order::WaitingForAnotherThread();
  Queue& q = queue();
  auto request = std::make_shared<Request>();
  request->step = step;
  request->stop = stopFlag;
  {
    std::lock_guard guard(q.lock);
    if (request->StopRequested()) return false;
    q.pending.push_back(request);
  }
  announce();
  std::unique_lock lock(q.lock);
  q.workers.WaitFor(lock, -1, [&] {
    return request->state == State::Done || request->state == State::Cancelled ||
           (request->state == State::Pending && request->StopRequested());
  });
  if (request->state == State::Pending) {  // stopped before the GUI thread got to it
    request->state = State::Cancelled;
    q.pending.erase(std::find(q.pending.begin(), q.pending.end(), request));
  }
  if (request->state == State::Cancelled) return false;
  lock.unlock();
  if (request->error) std::rethrow_exception(request->error);
  return true;
}

void TGuiThreadQueue::Post(std::function<void()> step) {
  Queue& q = queue();
  auto request = std::make_shared<Request>();
  request->step = std::move(step);
  request->waited = false;
  {
    std::lock_guard guard(q.lock);
    q.pending.push_back(request);
  }
  announce();
}

int TGuiThreadQueue::Service() {
  if (!IsGuiThread()) return 0;
  Queue& q = queue();
  int ran = 0;
  for (;;) {
    std::shared_ptr<Request> request;
    {
      std::lock_guard guard(q.lock);
      if (q.pending.empty()) break;
      request = q.pending.front();
      q.pending.pop_front();
      if (request->StopRequested()) {
        request->state = State::Cancelled;
        q.workers.NotifyAll();
        continue;
      }
      request->state = State::Running;
    }
    try {
      request->step();
    } catch (...) {
      request->error = std::current_exception();
    }
    {
      std::lock_guard guard(q.lock);
      request->state = State::Done;
    }
    q.workers.NotifyAll();
    ++ran;
    // A posted step has no worker to hand its error to.
    if (!request->waited && request->error) HandleError(request->error);
  }
  return ran;
}

bool TGuiThreadQueue::WaitUntil(const std::function<bool()>& condition, int64_t timeoutMs) {
  lock_order::WaitingForAnotherThread();
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + std::chrono::milliseconds(std::max<int64_t>(timeoutMs, 0));
  Queue& q = queue();
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard guard(q.lock);
      seen = q.pokes;
    }
    Service();
    if (condition()) return true;
    if (timeoutMs >= 0 && Steady::now() >= deadline) return false;
    std::unique_lock lock(q.lock);
    // A short slice as well: conditions may change without a poke.
    auto until = Steady::now() + std::chrono::milliseconds(20);
    if (timeoutMs >= 0) until = std::min(until, deadline);
    const int64_t sliceMs = std::chrono::ceil<std::chrono::milliseconds>(until - Steady::now()).count();
    q.gui.WaitFor(lock, std::max<int64_t>(sliceMs, 0), [&] { return q.pokes != seen || !q.pending.empty(); });
  }
}

void TGuiThreadQueue::SetWakeHook(std::function<void()> hook) {
  Queue& q = queue();
  std::lock_guard guard(q.lock);
  q.wakeHook = std::move(hook);
}

void TGuiThreadQueue::SetErrorHandler(std::function<void(std::exception_ptr)> handler) {
  Queue& q = queue();
  std::lock_guard guard(q.lock);
  q.errorHandler = std::move(handler);
}

void TGuiThreadQueue::HandleError(std::exception_ptr error) {
  Queue& q = queue();
  std::function<void(std::exception_ptr)> handler;
  {
    std::lock_guard guard(q.lock);
    handler = q.errorHandler;
  }
  if (!handler) std::rethrow_exception(error);
  handler(error);
}

void TGuiThreadQueue::StopFlagChanged() {
  Queue& q = queue();
  {
    std::lock_guard guard(q.lock);
    ++q.pokes;
  }
  q.workers.NotifyAll();
  q.gui.NotifyAll();
}

void TGuiThreadQueue::Poke() {
  Queue& q = queue();
  {
    std::lock_guard guard(q.lock);
    ++q.pokes;
  }
  q.gui.NotifyAll();
}

bool TGuiThreadQueue::HasPending() {
  Queue& q = queue();
  std::lock_guard guard(q.lock);
  return !q.pending.empty();
}

}  // namespace pellux
